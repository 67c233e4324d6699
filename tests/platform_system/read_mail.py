#!/usr/bin/env python3
"""Prints what a mail reader would see of a message file, for the mail tests:
To, Subject, the text part, then per attachment its file name and its bytes in hex.
An independent MIME parser (Python's email package) checks the message our adapter composed."""
import email
import email.policy
import sys

with open(sys.argv[1], "rb") as f:
    msg = email.message_from_binary_file(f, policy=email.policy.default)
print("To:", msg["To"])
print("Subject:", msg["Subject"])
print("Text:", msg.get_body(preferencelist=("plain",)).get_content())
for part in msg.iter_attachments():
    print("Attachment:", part.get_filename())
    print("Bytes:", part.get_payload(decode=True).hex())
