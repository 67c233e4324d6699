#!/usr/bin/env python3
"""Whole-process figures of unitpanel and reflash beside references measured in the same run.

Prints one row per figure: ours, the reference, and the ratio. The machine is shared and busy, so
only figures of one run are compared with each other. Called by scripts/bench.
"""
import argparse
import glob
import json
import os
import random
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

CAPTION = "Glacien Control Centre 1.23"
POLL_SECONDS = 3


def task_cpu(task):
    """Seconds on a CPU, to the nanosecond (the clock ticks of /proc/PID/stat are too coarse)."""
    with open(f"{task}/schedstat") as f:
        return int(f.read().split()[0]) / 1e9


def proc_cpu(pid):
    """Seconds on a CPU of a process: the sum over its threads."""
    total = 0.0
    for task in glob.glob(f"/proc/{pid}/task/*"):
        try:
            total += task_cpu(task)
        except OSError:
            pass
    return total


def thread_figures(pid):
    """Per thread: name, CPU seconds, voluntary + involuntary context switches (wake-ups)."""
    out = {}
    for task in glob.glob(f"/proc/{pid}/task/*"):
        try:
            with open(f"{task}/stat") as f:
                head, tail = f.read().rsplit(")", 1)
            name = head.split("(", 1)[1]
            cpu = task_cpu(task)
            switches = 0
            with open(f"{task}/status") as f:
                for line in f:
                    if line.startswith("voluntary_ctxt_switches") or line.startswith(
                            "nonvoluntary_ctxt_switches"):
                        switches += int(line.split()[1])
            out[os.path.basename(task)] = (name, cpu, switches)
        except OSError:
            pass
    return out


def memory(pid):
    """RSS, PSS and USS in MB from smaps_rollup."""
    values = {}
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 2 and parts[0].endswith(":") and parts[1].isdigit():
                values[parts[0][:-1]] = int(parts[1])
    uss = values.get("Private_Clean", 0) + values.get("Private_Dirty", 0)
    return values["Rss"] / 1024, values["Pss"] / 1024, uss / 1024


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def stop(processes):
    for p in processes:
        if p.poll() is None:
            try:
                os.killpg(p.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
    for p in processes:
        try:
            p.wait(timeout=10)
        except subprocess.TimeoutExpired:
            os.killpg(p.pid, signal.SIGKILL)
            p.wait()


def session(args, env=None, **kw):
    return subprocess.Popen(args, env=env, start_new_session=True, **kw)


def private_env(folder):
    env = dict(os.environ)
    for name in ("XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"):
        path = os.path.join(folder, name.lower())
        os.makedirs(path, mode=0o700, exist_ok=True)
        env[name] = path
    return env


def children_of(pid):
    pids = []
    for stat in glob.glob("/proc/[0-9]*/stat"):
        try:
            with open(stat) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            if int(fields[1]) == pid:
                pids.append(int(stat.split("/")[2]))
        except (OSError, ValueError):
            pass
    return pids


def wakeups(pids):
    """Context switches of every thread of the processes: how often they were woken."""
    return sum(switches for pid in pids for _, _, switches in thread_figures(pid).values())


def measure_cpu(pids, seconds, threads_of=None):
    """CPU seconds of the processes over `seconds`, the figures of the threads of `threads_of`,
    and the wake-ups of all their threads."""
    before = sum(proc_cpu(p) for p in pids)
    woken_before = wakeups(pids)
    threads_before = thread_figures(threads_of) if threads_of else {}
    time.sleep(seconds)
    after = sum(proc_cpu(p) for p in pids)
    woken = wakeups(pids) - woken_before
    threads_after = thread_figures(threads_of) if threads_of else {}
    threads = {}
    for tid, (name, cpu, switches) in threads_after.items():
        if tid in threads_before:
            _, cpu0, sw0 = threads_before[tid]
            key = "GUI thread" if tid == str(threads_of) else f"{name} {tid}"
            threads[key] = (cpu - cpu0, switches - sw0)
    return after - before, threads, woken


def run_unitpanel_headless(build, seconds, warmup, folder, barrier=None):
    env = private_env(folder)
    start = time.monotonic()
    # What `unitpanel --headless` runs in its own place (it execs it): measured directly, so that
    # a build without the window measures it too.
    p = session([f"{build}/src/unitpanel/ui/unitpanel-headless", "--simulate"], env=env,
                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        p.stdout.readline()
        first_line = time.monotonic() - start
        # Keep the pipe drained so that the program never blocks on it.
        drain = session(["cat"], stdin=p.stdout, stdout=subprocess.DEVNULL)
        time.sleep(warmup)
        if barrier:
            barrier.wait()
        cpu, threads, woken = measure_cpu([p.pid], seconds, threads_of=p.pid)
        mem = memory(p.pid)
    finally:
        stop([p])
        stop([drain]) if "drain" in locals() else None
    return first_line, cpu, threads, mem, woken


def run_nut(seconds, warmup, folder, barrier=None):
    """dummy-ups + upsd + upsmon with a private state folder, polling every 3 s."""
    port = free_port()
    conf = os.path.join(folder, "nut")
    os.makedirs(conf)
    os.chmod(folder, 0o711)  # the daemons drop to their own user and must reach their folder
    files = {
        "ups.conf": "[dummy]\n  driver = dummy-ups\n  port = dummy.dev\n  pollinterval = 3\n",
        "dummy.dev": "ups.status: OL\nbattery.charge: 100\nups.load: 20\n",
        "upsd.conf": f"LISTEN 127.0.0.1 {port}\n",
        "upsd.users": "[bench]\n  password = bench\n  upsmon primary\n",
        "upsmon.conf": (f"MONITOR dummy@127.0.0.1:{port} 1 bench bench primary\n"
                        "MINSUPPLIES 1\nSHUTDOWNCMD \"/bin/true\"\nPOLLFREQ 3\nPOLLFREQALERT 3\n"
                        f"POWERDOWNFLAG {conf}/killpower\n"),
    }
    for name, text in files.items():
        with open(os.path.join(conf, name), "w") as f:
            f.write(text)
    os.chmod(conf, 0o750)
    for name in ("upsd.users", "upsmon.conf"):
        os.chmod(os.path.join(conf, name), 0o640)
    user = []
    if os.geteuid() == 0:
        shutil.chown(conf, "nut", "nut")
        for name in files:
            shutil.chown(os.path.join(conf, name), "nut", "nut")
        user = ["-u", "nut"]
    env = dict(os.environ, NUT_CONFPATH=conf, NUT_STATEPATH=conf, NUT_ALTPIDPATH=conf)
    quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    processes = []
    try:
        processes.append(session(["/lib/nut/dummy-ups", "-a", "dummy", "-F"] + user, env=env, **quiet))
        time.sleep(1.5)
        processes.append(session(["/lib/nut/upsd", "-F"] + user, env=env, **quiet))
        time.sleep(1.5)
        processes.append(session(["/lib/nut/upsmon", "-F"] + user, env=env, **quiet))
        time.sleep(warmup)
        pids = []
        for p in processes:
            pids.append(p.pid)
            pids.extend(children_of(p.pid))
        running = [p for p in processes if p.poll() is None]
        if len(running) != 3:
            raise RuntimeError("the NUT stack did not start")
        if barrier:
            barrier.wait()
        cpu, _, woken = measure_cpu(pids, seconds)
        mems = [memory(pid) for pid in pids]
    finally:
        stop(processes)
    return cpu, tuple(sum(m[i] for m in mems) for i in range(3)), len(pids), woken


def first_line_of(args, env):
    start = time.monotonic()
    p = session(args, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    p.stdout.readline()
    elapsed = time.monotonic() - start
    stop([p])
    return elapsed


def window_mapped(args, title, env, settle):
    """window_mapped_once on an X server of its own; other programs on a shared machine may end
    every Xvfb they see, so a lost server means another try."""
    for attempt in range(3):
        xvfb, display = start_xvfb()
        try:
            return window_mapped_once(args, title, dict(env, DISPLAY=display), settle)
        except RuntimeError as e:
            if "could not connect to display" not in str(e) or attempt == 2:
                raise
        finally:
            stop([xvfb])


def window_mapped_once(args, title, env, settle):
    """Seconds from start until the window named `title` is viewable; then its RSS after `settle`."""
    start = time.monotonic()
    errors = tempfile.TemporaryFile(mode="w+")
    p = session(args, env=env, stdout=subprocess.DEVNULL, stderr=errors)
    try:
        while True:
            if p.poll() is not None:
                errors.seek(0)
                raise RuntimeError(f"{args[0]} ended before its window showed ({p.returncode}): "
                                   + errors.read()[-2000:])
            r = subprocess.run(["xwininfo", "-display", env["DISPLAY"], "-name", title],
                               capture_output=True, text=True)
            if "IsViewable" in r.stdout:
                mapped = time.monotonic() - start
                break
            if time.monotonic() - start > 30:
                raise RuntimeError(f"no window {title!r} within 30 s")
            time.sleep(0.01)
        time.sleep(settle)
        rss = memory(p.pid)[0]
    finally:
        stop([p])
    return mapped, rss


def start_xvfb():
    """An X server of its own on a display far from the usual ones, which other programs on a
    shared machine start and stop. GLACIEN_BENCH_DISPLAY names the display where the machine
    reserves one for the caller."""
    fixed = os.environ.get("GLACIEN_BENCH_DISPLAY", "").lstrip(":")
    for _ in range(20):
        number = int(fixed) if fixed else random.randint(200, 899)
        read, write = os.pipe()
        x = session(["Xvfb", f":{number}", "-displayfd", str(write), "-screen", "0",
                     "1280x1024x24", "-nolisten", "tcp"], stdout=subprocess.DEVNULL,
                    stderr=subprocess.DEVNULL, pass_fds=(write,))
        os.close(write)
        with os.fdopen(read) as f:
            ready = f.readline().strip()
        if ready:
            return x, f":{ready}"
        stop([x])
    raise RuntimeError("Xvfb did not start")


# The window at rest: its CPU and wake-ups beside a trivial Qt window's, and how soon the first
# reading is on the screen.
WINDOW_IDLE_CPU_GOAL_MS = 2.0  # per 3-s poll
WINDOW_WAKEUPS_GOAL = 2.0  # per second
FIRST_READING_LINE = "the first reading is shown"


def window_idle(args, env, seconds, warmup):
    """CPU seconds and wake-ups (context switches of all threads) of a window left alone for
    `seconds`, after `warmup`, on an X server of its own; None when the server was lost."""
    for attempt in range(3):
        xvfb, display = start_xvfb()
        p = session(args, env=dict(env, DISPLAY=display), stdout=subprocess.DEVNULL,
                    stderr=subprocess.DEVNULL)
        try:
            time.sleep(warmup)
            if p.poll() is not None:
                if attempt == 2:
                    raise RuntimeError(f"{args[0]} ended while idle ({p.returncode})")
                continue
            cpu, _, woken = measure_cpu([p.pid], seconds)
            return cpu, woken
        finally:
            stop([p, xvfb])
    raise RuntimeError("no X server stayed up for the idle window")


def first_reading_shown(args, env):
    """Seconds from start until the window says on its log category that the first reading is on
    the screen."""
    xvfb, display = start_xvfb()
    env = dict(env, DISPLAY=display, QT_LOGGING_RULES="glacien.window.info=true")
    start = time.monotonic()
    p = session(args, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    try:
        for line in p.stderr:
            if FIRST_READING_LINE in line:
                return time.monotonic() - start
            if time.monotonic() - start > 30:
                break
        raise RuntimeError(f"{args[0]} never said that its first reading is shown")
    finally:
        stop([p, xvfb])


def window_rest(build, env, seconds, warmup, runs, judge):
    """Rows for the window at rest and its first reading; the names of missed goals."""
    missed = []
    ours = window_idle([f"{build}/src/unitpanel/ui/unitpanel", "--simulate"], env, seconds, warmup)
    ref = window_idle([f"{build}/bench/qt_window_reference", "Qt reference window"], env, seconds,
                      warmup)
    polls = seconds / POLL_SECONDS
    row("window at rest, CPU per 3-s poll, `--simulate` under Xvfb (reference: a trivial Qt "
        "window)", ours[0] / polls * 1000, ref[0] / polls * 1000, "ms")
    cpu_ms = ours[0] / polls * 1000
    ok = cpu_ms <= WINDOW_IDLE_CPU_GOAL_MS
    print(f"| window at rest ≤ {WINDOW_IDLE_CPU_GOAL_MS:g} ms CPU per poll | {cpu_ms:.2f} ms | | | "
          f"{'holds' if ok else 'MISSED' if judge else 'not judged'} |")
    if not ok:
        missed.append("window CPU at rest")
    row("window at rest, wake-ups per second (reference: a trivial Qt window)",
        ours[1] / seconds, ref[1] / seconds, "/s")
    wakeups = ours[1] / seconds
    ok = wakeups <= WINDOW_WAKEUPS_GOAL
    print(f"| window at rest ≤ {WINDOW_WAKEUPS_GOAL:g} wake-ups per second | {wakeups:.2f} /s | | "
          f"| {'holds' if ok else 'MISSED' if judge else 'not judged'} |")
    if not ok:
        missed.append("window wake-ups at rest")
    shown = statistics.median(
        first_reading_shown([f"{build}/src/unitpanel/ui/unitpanel", "--simulate"], env)
        for _ in range(runs))
    row("first reading shown in the window (reference: a trivial Qt window mapped)", shown,
        statistics.median(
            window_mapped([f"{build}/bench/qt_window_reference", "Qt reference window"],
                          "Qt reference window", env, 0)[0] for _ in range(runs)), "s")
    return missed


def log_appends(build, min_time):
    r = subprocess.run([f"{build}/bench/log_append_bench", f"--benchmark_min_time={min_time}",
                        "--benchmark_repetitions=9", "--benchmark_enable_random_interleaving=true",
                        "--benchmark_report_aggregates_only=true",
                        "--benchmark_format=json"], capture_output=True, text=True, check=True)
    figures = {}
    for b in json.loads(r.stdout)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            figures[b["run_name"]] = (b["real_time"] / 1000.0, b["cpu_time"] / 1000.0)  # ms
    return figures


def firmware_update(build, folder, runs):
    """The update of a 32,000-byte program by `reflash --file --simulate`, start to exit, beside
    its physical model: the same update in virtual time, where only the packets on a full-speed
    bus and the waits of the link and the unit take time (bench/reflash_virtual_time). The
    programs' simulated unit keeps the bus's pace, so what the real run takes beyond the model is
    the program's own: its start, its computing, its thread hand-overs."""
    data = bytes(random.Random(32000).getrandbits(8) for _ in range(32000))
    binary = os.path.join(folder, "program.bin")
    hexfile = os.path.join(folder, "program.hex")
    kfw = os.path.join(folder, "program.kfw")
    with open(binary, "wb") as f:
        f.write(data)
    subprocess.run(["objcopy", "-I", "binary", "-O", "ihex", "--change-addresses", "0x0800",
                    binary, hexfile], check=True)
    subprocess.run([f"{build}/src/tools/mkkfw/mkkfw", hexfile, kfw], check=True,
                   stdout=subprocess.DEVNULL)
    model = int(subprocess.run([f"{build}/bench/reflash_virtual_time", kfw], capture_output=True,
                               text=True, check=True).stdout) / 1000.0
    times = []
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    for _ in range(runs):
        start = time.monotonic()
        subprocess.run([f"{build}/src/unitpanel/ui/reflash", "--file", kfw, "--yes", "--simulate"],
                       env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        times.append(time.monotonic() - start)
    return statistics.median(times), model


FIRMWARE_UPDATE_GOAL = 1.1


def firmware_update_row(build, folder, runs):
    """Prints the firmware update's row; true when it stays within FIRMWARE_UPDATE_GOAL times its
    physical model."""
    update, model = firmware_update(build, folder, runs)
    ratio = row("firmware update, 32,000 bytes, simulated (reference: the physical model, a "
                "full-speed bus and the link's and the unit's waits)", update, model, "s",
                FIRMWARE_UPDATE_GOAL)
    return ratio <= FIRMWARE_UPDATE_GOAL


def row(what, ours, reference, unit, goal=None):
    ratio = ours / reference if reference else float("inf")
    text = f"| {what} | {ours:.3g} {unit} | {reference:.3g} {unit} | {ratio:.2f}"
    if goal is not None:
        text += f" | {'holds' if ratio <= goal else 'MISSED'} (≤ {goal})"
    else:
        text += " | "
    print(text + " |", flush=True)
    return ratio


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--seconds", type=float, default=120)
    parser.add_argument("--warmup", type=float, default=10)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--min-time", default="0.5")
    # A run too short to measure anything only shows that every program still works.
    parser.add_argument("--no-goals", action="store_true",
                        help="print the figures without judging them (exit 0 unless a program fails)")
    a = parser.parse_args()
    build = os.path.abspath(a.build)
    folder = tempfile.mkdtemp(prefix="glacien-bench-")
    missed = []
    try:
        print(f"| What | unitpanel | reference | ratio | goal |")
        print(f"|---|---|---|---|---|", flush=True)
        # Both monitors are measured over the same two minutes: the load of a shared machine
        # changes from one minute to the next, and would otherwise weigh on one side only.
        barrier = threading.Barrier(2, timeout=120)
        nut = {}

        def measure_nut():
            try:
                nut["figures"] = run_nut(a.seconds, a.warmup, folder, barrier)
            except BaseException as e:
                nut["error"] = e
                barrier.abort()

        reference = threading.Thread(target=measure_nut)
        reference.start()
        try:
            first, cpu, threads, mem, woken = run_unitpanel_headless(
                build, a.seconds, a.warmup, os.path.join(folder, "unitpanel"), barrier)
        finally:
            reference.join()
        if "error" in nut:
            raise nut["error"]
        nut_cpu, nut_mem, nut_count, nut_woken = nut["figures"]
        polls = a.seconds / POLL_SECONDS
        # Half of what the reference monitor takes, for processor time and for memory alike.
        goal = 0.5
        if row(f"`unitpanel-headless --simulate`, CPU per {a.seconds:g} s (NUT: {nut_count} processes)",
               cpu, nut_cpu, "s", goal) > goal:
            missed.append("headless CPU")
        for i, name in enumerate(("RSS", "PSS", "USS")):
            r = row(f"headless {name}", mem[i], nut_mem[i], "MB", goal if name == "PSS" else None)
            if name == "PSS" and r > goal:
                missed.append("PSS")
        # A monitor that sleeps between its polls: every thread's wake-ups counted, the CPU sample,
        # the unit's replies and the display's writes included.
        per_poll = woken / polls
        row("wake-ups per poll (all threads; reference: NUT's processes)", per_poll,
            nut_woken / polls, "")
        ok = per_poll <= 3
        print(f"| wake-ups per poll (all threads) ≤ 3 | {per_poll:.2f} | | | "
              f"{'holds' if ok else 'MISSED'} |", flush=True)
        if not ok:
            missed.append("wake-ups per poll")
        row("CPU per 3-s poll", cpu / polls * 1000, nut_cpu / polls * 1000, "ms")
        for name, (tcpu, switches) in sorted(threads.items(), key=lambda t: -t[1][0]):
            print(f"|   thread {name}: {tcpu / polls * 1000:.2f} ms and "
                  f"{switches / polls:.1f} wake-ups per poll | | | |", flush=True)

        appends = log_appends(build, a.min_time)
        small = appends["ErrorLogAppend/10000/real_time"][0]
        for size, label in ((10000, "10 KB"), (1000000, "1 MB"), (10000000, "10 MB")):
            ms = appends[f"ErrorLogAppend/{size}/real_time"][0]
            plain = appends[f"OneLineAppend/{size}/real_time"][0]
            row(f"error-log append at {label} (synced; reference: one line appended and synced "
                "by hand to a file of that size)", ms, plain, "ms")
        if row("error-log append at 1 MB against at 10 KB",
               appends["ErrorLogAppend/1000000/real_time"][0], small, "ms", 1.5) > 1.5:
            missed.append("append at 1 MB")
        # The same in processor time, which the disk's share of the sync leaves out.
        row("error-log append at 1 MB against at 10 KB, CPU time",
            appends["ErrorLogAppend/1000000/real_time"][1],
            appends["ErrorLogAppend/10000/real_time"][1], "ms")

        qt_line = first_line_of([f"{build}/bench/qt_line_reference"], os.environ)
        row("start to first status line, headless (reference: a QtCore program printing a line)",
            first, qt_line, "s")

        env = private_env(os.path.join(folder, "window"))
        env["QT_QPA_PLATFORM"] = "xcb"
        env.pop("WAYLAND_DISPLAY", None)
        ours = [window_mapped([f"{build}/src/unitpanel/ui/unitpanel", "--simulate"], CAPTION, env,
                              5) for _ in range(a.runs)]
        refs = [window_mapped([f"{build}/bench/qt_window_reference", "Qt reference window"],
                              "Qt reference window", env, 5) for _ in range(a.runs)]
        mapped = statistics.median(m for m, _ in ours)
        ref_mapped = statistics.median(m for m, _ in refs)
        row("window mapped under Xvfb (reference: a trivial Qt window)", mapped, ref_mapped, "s")
        ok = mapped <= 1.0
        print(f"| window mapped within 1.0 s of start | {mapped:.2f} s | | | "
              f"{'holds' if ok else 'MISSED'} |")
        if not ok:
            missed.append("window mapped")
        rss = statistics.median(r for _, r in ours)
        row("window RSS (reference: a trivial Qt window)", rss, statistics.median(r for _, r in refs),
            "MB")
        ok = rss <= 60
        print(f"| window RSS ≤ 60 MB | {rss:.1f} MB | | | {'holds' if ok else 'MISSED'} |")
        if not ok:
            missed.append("window RSS")

        missed += window_rest(build, env, a.seconds, a.warmup, a.runs, not a.no_goals)

        if not firmware_update_row(build, folder, a.runs):
            missed.append("firmware update")
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    if missed and a.no_goals:
        print("not judged (a short run): " + ", ".join(missed))
    elif missed:
        print("goals missed: " + ", ".join(missed))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
