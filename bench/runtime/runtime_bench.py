#!/usr/bin/python3
"""Runtime figures of the real program on a private Xvfb desktop (see bench/runtime/run).

usage: /usr/bin/python3 runtime_bench.py --exe PATH [--bare PATH] [--runs N] [--cpu-seconds S]

Prints medians over N runs (each run a fresh program and profile on the same desktop):
  first paint   process start to the sign-in page painted in the main window (run 1 is cold,
                the median is over the warm runs 2..N)
  PSS           total proportional set size of the program and its WebKit processes
                (/proc/PID/smaps_rollup) with the main window shown, then with the prompt open
  prompt mapped the tray's "Tester Prompt" to the prompt window mapped (show_prompt_window
                runs on the event loop there, its 200 ms pause included)
  idle CPU      over S seconds, signed in with the countdown running: the main window hidden,
                then shown on the dashboard
  floor         with --bare, the first paint, PSS and CPU (a text changed every second) of a
                bare web view: what the platform costs before the program adds anything
Figures only: nothing passes or fails.
"""
import argparse
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "system"))

import harness  # noqa: E402
import run as system_run  # noqa: E402
import scenarios  # noqa: E402

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
BARE_TITLE = "Bare web view"


def group_pids(program):
    return [program.proc.pid] + program.children()


def pss_kib(program):
    total = 0
    for pid in group_pids(program):
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
        except OSError:
            continue
    return total


def cpu_ticks(program):
    total = 0
    for pid in group_pids(program):
        try:
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])  # utime, stime
        except (OSError, IndexError):
            continue
    return total


def cpu_percent(program, seconds):
    start_ticks, start = cpu_ticks(program), time.monotonic()
    time.sleep(seconds)
    used = (cpu_ticks(program) - start_ticks) / CLOCK_TICKS
    return 100.0 * used / (time.monotonic() - start)


class Screen:
    """Reads pixels of the private screen directly, fast enough to poll every few ms."""

    def __init__(self, display):
        import gi
        gi.require_version("Gdk", "3.0")
        from gi.repository import Gdk
        self._gdk = Gdk
        self._root = Gdk.Display.open(display).get_default_screen().get_root_window()

    def dark_pixels(self, x, y, width, height):
        pixbuf = self._gdk.pixbuf_get_from_window(self._root, x, y, width, height)
        if pixbuf is None:
            return False
        data, step, channels = pixbuf.get_pixels(), pixbuf.get_rowstride(), pixbuf.get_n_channels()
        for row in range(height):
            line = data[row * step: row * step + width * channels]
            for i in range(0, len(line) - 2, channels):
                if line[i] < 80 and line[i + 1] < 80 and line[i + 2] < 80:
                    return True
        return False


def painted(screen, main):
    """True once the sign-in page's heading "Brelmora" is drawn where it stands."""
    x, y, _, _ = main.geometry()
    return screen.dark_pixels(x + 300, y + 92, 200, 40)


def start_to_first_paint(desk, screen, exe, title=scenarios.MAIN_TITLE, args=(), fixed_clock=False):
    program = desk.program(exe, fake_time=scenarios.WORKDAY_MORNING, args=args,
                           fixed_clock=fixed_clock).start()
    started = program.started_at
    main = harness.wait_until(lambda: (desk.windows(title) or [None])[0], 30,
                              "the main window", interval=0.005)
    harness.wait_until(lambda: painted(screen, main), 30, "the first paint", interval=0.005)
    return program, main, time.monotonic() - started


def prompt_mapped(desk, program, host, service):
    before = time.monotonic()
    host.proc.stdin.write(f"click Tester Prompt {service}\n".encode())
    host.proc.stdin.flush()
    prompt = harness.wait_until(lambda: (desk.windows(scenarios.PROMPT_TITLE) or [None])[0], 10,
                                "the prompt window", interval=0.005)
    return prompt, time.monotonic() - before


def floor_figures(desk, screen, bare, runs, cpu_seconds):
    """The same figures for a bare web view: what the platform costs before the program."""
    paints, pss = [], []
    for run in range(runs):
        program, _, paint = start_to_first_paint(desk, screen, bare, BARE_TITLE)
        if run > 0 or runs == 1:
            paints.append(paint)
        time.sleep(3)
        pss.append(pss_kib(program))
        program.kill()
    program, _, _ = start_to_first_paint(desk, screen, bare, BARE_TITLE, args=["--ticking"],
                                         fixed_clock=True)
    time.sleep(3)
    cpu = cpu_percent(program, cpu_seconds)
    program.kill()
    return median(paints), median(pss), cpu


def median(values):
    return statistics.median(values) if values else float("nan")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--cpu-seconds", type=float, default=60)
    parser.add_argument("--cpu-runs", type=int, default=1)
    parser.add_argument("--bare", help="the bare web view, for the platform's floor")
    args = parser.parse_args()
    exe = os.path.abspath(args.exe)
    system_run.enter_private_network(sys.argv)  # its own account service on the built origin

    desk = harness.Desktop("bench", os.path.join(harness.ROOT, "build", "bench-artifacts"))
    paints, pss_main, pss_prompt, prompt_times = [], [], [], []
    cpu_hidden, cpu_dashboard = [], []
    try:
        screen = Screen(desk.env["DISPLAY"])
        host = desk.tray_host()
        for run in range(args.runs):
            program, main, paint = start_to_first_paint(desk, screen, exe)
            service = host.wait_event("registered", 20)["service"]
            if run > 0 or args.runs == 1:
                paints.append(paint)
            time.sleep(3)  # let the page settle before measuring memory
            pss_main.append(pss_kib(program))
            prompt, mapped = prompt_mapped(desk, program, host, service)
            prompt_times.append(mapped)
            scenarios.wait_text(prompt, "Comment vous sentez-vous ?", 15,
                                neutral=scenarios.PROMPT_BACKGROUND)
            time.sleep(2)
            pss_prompt.append(pss_kib(program))
            host.command(f"click Quitter {service}")
            program.wait_exit(15)
            host.wait_event("unregistered", 10)
            print(f"run {run + 1}: first paint {paint * 1000:.0f} ms, PSS {pss_main[-1] / 1024:.1f}"
                  f" MiB, with prompt {pss_prompt[-1] / 1024:.1f} MiB, prompt mapped"
                  f" {mapped * 1000:.0f} ms", flush=True)

        for run in range(args.cpu_runs):
            program, main, _ = scenarios.signed_in_dashboard(desk, exe, fixed_clock=True)
            time.sleep(3)
            cpu_dashboard.append(cpu_percent(program, args.cpu_seconds))
            scenarios.hide_main(main)
            time.sleep(3)
            cpu_hidden.append(cpu_percent(program, args.cpu_seconds))
            print(f"cpu run {run + 1}: dashboard {cpu_dashboard[-1]:.2f} %, hidden"
                  f" {cpu_hidden[-1]:.2f} %", flush=True)
            program.kill()
        if args.bare:
            floor = floor_figures(desk, screen, os.path.abspath(args.bare), args.runs,
                                  args.cpu_seconds)
    finally:
        desk.close()

    added = [p - m for m, p in zip(pss_main, pss_prompt)]
    print()
    print(f"medians ({args.runs} runs; CPU {args.cpu_runs} x {args.cpu_seconds:g} s):")
    print(f"  first paint, warm          {median(paints) * 1000:8.0f} ms   (target < 300 ms)")
    print(f"  PSS, main window shown     {median(pss_main) / 1024:8.1f} MiB  (target < 140 MB)")
    print(f"  PSS added by the prompt    {median(added) / 1024:8.1f} MiB  (target < 25 MB)")
    print(f"  prompt mapped after click  {median(prompt_times) * 1000:8.0f} ms   (target < 350 ms)")
    print(f"  idle CPU, main hidden      {median(cpu_hidden):8.2f} %    (target < 0.2 %)")
    print(f"  idle CPU, dashboard shown  {median(cpu_dashboard):8.2f} %    (target < 0.5 %)")
    if args.bare:
        paint, pss, cpu = floor
        print("the platform's floor (a bare web view with a static page, same desktop):")
        print(f"  first paint, warm          {paint * 1000:8.0f} ms")
        print(f"  PSS                        {pss / 1024:8.1f} MiB")
        print(f"  CPU, a text changed each s {cpu:8.2f} %")
    return 0


if __name__ == "__main__":
    sys.exit(main())
