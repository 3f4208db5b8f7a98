#!/usr/bin/python3
"""Runs one system scenario against the built program.

usage: /usr/bin/python3 run.py --exe PATH [--artifacts DIR] SCENARIO
       /usr/bin/python3 run.py --list

Exit codes: 0 passed, 1 failed, 77 skipped (the reason is printed). On failure the screen is
saved as PNG files in the artifacts folder and the tail of the program's logs is printed.
Run it inside scripts/with-test-env, or anywhere with Xvfb, dbus-daemon and the X tools.
"""
import argparse
import os
import shutil
import subprocess
import sys
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import harness  # noqa: E402
import scenarios  # noqa: E402


def enter_private_network():
    """Puts this run in a network namespace of its own, when the machine allows it, so that the
    scenario can run its own account service on the origin the pages are built for."""
    if harness.in_private_network() or os.environ.get("BRELMORA_SYSTEM_SHARED_NETWORK"):
        return
    if harness.private_desktop.enter_private_network():
        os.environ["BRELMORA_SYSTEM_NETNS"] = "1"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe")
    parser.add_argument("--artifacts", default=os.path.join(os.getcwd(), "system-artifacts"))
    parser.add_argument("--list", action="store_true")
    parser.add_argument("scenario", nargs="?")
    args = parser.parse_args()
    if args.list:
        print("\n".join(sorted(scenarios.SCENARIOS)))
        return 0
    if args.scenario not in scenarios.SCENARIOS or not args.exe:
        parser.error(f"give --exe and one of: {', '.join(sorted(scenarios.SCENARIOS))}")
    exe = os.path.abspath(args.exe)
    enter_private_network()

    started = time.monotonic()
    desk = None
    try:
        desk = harness.Desktop(args.scenario, args.artifacts)
        scenarios.SCENARIOS[args.scenario](desk, exe)
    except harness.Skip as skip:
        print(f"SKIPPED: {skip}")
        return harness.SKIP
    except BaseException as error:  # noqa: B902 - every failure is reported the same way
        print(f"FAILED: {error}")
        if not isinstance(error, harness.Failure):
            traceback.print_exc(file=sys.stdout)
        if desk is not None:
            report(desk)
        return 1
    finally:
        if desk is not None:
            desk.close()
    print(f"passed in {time.monotonic() - started:.1f} s")
    return 0


def report(desk):
    shot = desk.screenshot("failure")
    if shot:
        print(f"screen: {shot}")
    for i, program in enumerate(desk.programs):
        if program.proc is None:
            continue
        print(f"--- program {i} (exit {program.proc.poll()}), native log, last lines:")
        print("\n".join(program.log.tail(30)))
        print(f"--- program {i}, page console, last lines:")
        print("\n".join(program.console.tail(30)))
        if program.proc.poll() is None and not program.log.tail(1):
            print_stacks(program)


def print_stacks(program):
    """The threads' stacks of a start that is running and has said nothing: where it stands."""
    if shutil.which("gdb") is None:
        return
    for pid in program.program_processes():
        try:
            out = subprocess.run(["gdb", "-p", str(pid), "-batch", "-nx",
                                  "-ex", "thread apply all bt 25"], stdin=subprocess.DEVNULL,
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                 timeout=60).stdout
        except subprocess.TimeoutExpired:
            continue
        lines = [line for line in out.splitlines() if line.startswith(("#", "Thread "))]
        print(f"--- program process {pid}, its threads' stacks:")
        print("\n".join(lines[:400]))


if __name__ == "__main__":
    sys.exit(main())
