#!/usr/bin/env python3
"""An SMTP server on 127.0.0.1 for the mail tests.

usage: smtp_sink.py OUTPUT_DIR [--reject]

Listens on a free port and prints it on the first line of stdout. Each message received is
written to OUTPUT_DIR as message-N.eml (the data as received) and message-N.rcpt (one recipient
a line). With --reject every recipient is refused, as a relay refuses an unknown address.
"""
import asyncio
import os
import sys

from aiosmtpd.smtp import SMTP


class Sink:
    def __init__(self, out_dir, reject):
        self.out_dir = out_dir
        self.reject = reject
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if self.reject:
            return "550 5.1.1 No such user here"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.out_dir, "message-%d" % self.count)
        with open(base + ".rcpt", "w") as f:
            f.write("".join(r + "\n" for r in envelope.rcpt_tos))
        # Written under a temporary name and renamed, so a reader never sees half a message.
        with open(base + ".tmp", "wb") as f:
            f.write(envelope.original_content)
        os.rename(base + ".tmp", base + ".eml")
        return "250 Message accepted"


async def main():
    out_dir = sys.argv[1]
    sink = Sink(out_dir, "--reject" in sys.argv[2:])
    loop = asyncio.get_running_loop()
    server = await loop.create_server(lambda: SMTP(sink), "127.0.0.1", 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    await server.serve_forever()


if __name__ == "__main__":
    asyncio.run(main())
