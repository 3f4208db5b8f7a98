#!/usr/bin/python3
"""The history page with a long stored history, in the real program on a private Xvfb desktop.

usage: scripts/with-test-env /usr/bin/python3 bench/runtime/history_bench.py --exe PATH \
         [--entries N[,N...]] [--runs N] [--changes]

The program signs a new account in, quits, and its web view's own local-storage database is
given a history of N entries (default 40,000, a few minutes apart over the past months, in the
pages' stored format); the program then starts again on that profile. Several sizes are
measured one after the other in the same run, each in a desktop of its own. Each run, on the main
window at 800 x 600:
  open    a click on the "Historique" tab to the page drawn (default period "Aujourd'hui")
  Tout    a click on "Tout" to all the day groups drawn
  write   with "Tout" shown, the prompt's "Je me sens bien" (one check-in written by the main
          page, the history page brought up to date)
  write, elsewhere  the same answer with the settings page shown: what the prompt, its
          window's close and the store's write cost without the history page (the prompt's
          view shares the main view's web process, so its work is in the main-thread figure)
Each figure is given twice: wall time from the input to the last change on the screen, and the
CPU time of the web process's main thread over the same span (/proc/PID/task/PID/schedstat,
nanoseconds), which is what blocks the page; each answer also gives the time from its key to
the prompt's window gone. "Drawn" means the window's pixels stopped changing and the web
process's main thread stood idle for a while. The measured inputs are sent through XTest and
the pixels read with XGetImage from the bench's own connection to the display (xinput.py), so
that neither a program's start-up nor a slow grab is inside the figures. Medians and the best run are printed: other work
on a shared machine only adds time, so the best run is the one it spoils least. Figures only,
nothing passes or fails.
"""
import argparse
import json
import os
import sqlite3
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "system"))

import harness  # noqa: E402
import run as system_run  # noqa: E402
import scenarios  # noqa: E402
from xinput import XInput  # noqa: E402

HISTORY_KEY = "ambra-warden-history"
# Points of the main window (800 x 600) where a user clicks.
TAB_HISTORY = (555, 36)
QUIET_S = 0.6  # no new pixels and an idle main thread for this long: drawn
SHOW_CHANGES = False  # --changes: print when the window changed, to tell a late repaint apart


def make_history(count, now_ms):
    """`count` entries, newest first, seven minutes apart, of every type and source."""
    kinds = ("eyes", "breathing", "mobility")
    entries = []
    for i in range(count):
        t = now_ms - 60_000 - i * 7 * 60_000
        stamp = time.strftime("%Y-%m-%dT%H:%M:%S", time.gmtime(t // 1000)) + f".{t % 1000:03d}Z"
        base = {"id": str(t), "timestamp": stamp}
        kind, source = kinds[i % 3], ("prompt" if i % 2 == 0 else "manual")
        step = i % 5
        if step == 0:
            entry = {**base, "type": "check-in", "mood": "bien" if i % 10 == 0 else "ignore"}
        elif step == 1:
            entry = {**base, "type": "exercise-completed", "exerciseKind": kind, "source": source}
        elif step == 2:
            entry = {**base, "type": "exercise-cancelled", "exerciseKind": kind, "source": source}
        elif step == 3:
            entry = {**base, "type": "exercise-snoozed", "exerciseKind": kind, "source": source,
                     "snoozeMinutes": 10}
        else:
            entry = {**base, "type": "wellbeing-snoozed", "snoozeMinutes": 5}
        entries.append(entry)
    return entries


def seed_history(program, entries):
    """Writes the history into the stopped program's local-storage database."""
    base = os.path.join(program.profile["XDG_DATA_HOME"], harness.PROFILE)
    text = json.dumps(entries, separators=(",", ":"))
    for dirpath, _, files in os.walk(base):
        for name in files:
            if not (name.endswith(".localstorage") or name == "localstorage.sqlite3"):
                continue
            db = sqlite3.connect(os.path.join(dirpath, name))
            keys = [k for (k,) in db.execute("SELECT key FROM ItemTable")]
            if "brelmora-settings" in keys or any(k.startswith("brelmora") for k in keys):
                db.execute("INSERT OR REPLACE INTO ItemTable (key, value) VALUES (?, ?)",
                           (HISTORY_KEY, text.encode("utf-16-le")))
                db.commit()
                db.close()
                return len(text)
            db.close()
    raise harness.Failure("no local-storage database of the pages' origin was found")


def main_thread_ns(pid):
    with open(f"/proc/{pid}/task/{pid}/schedstat") as f:
        return int(f.read().split()[0])


class Probe:
    """Pixels of the main window, read straight from the private screen."""

    def __init__(self, xin, window):
        self._xin = xin
        self.x, self.y, self.width, self.height = window.geometry()
        # Leave out the overlay scroll bar, which fades in and out by itself when the page's
        # height changes.
        self.width -= 16

    def grab(self):
        data, self.stride, self.channels = self._xin.grab(self.x, self.y, self.width,
                                                          self.height)
        return data

    def pixel(self, data, x, y):
        """Red, green and blue of a point (the screen's pixels are blue first)."""
        i = y * self.stride + x * self.channels
        return data[i + 2], data[i + 1], data[i]

    def period_buttons(self):
        """Centres of the period buttons, found on the screen (fonts move them): the filled
        one first, then the light ones to its right, in order."""
        data = self.grab()
        for y in range(60, min(self.height, 360)):
            # The filled button's top padding: a long unbroken run of its dark fill.
            run_start, longest = None, None
            for x in range(self.width + 1):
                if x < self.width and max(self.pixel(data, x, y)) < 60:
                    run_start = x if run_start is None else run_start
                elif run_start is not None:
                    if x - run_start >= 60 and longest is None:
                        longest = run_start
                    run_start = None
            if longest is None:
                continue
            runs, start = [], None
            for x in range(longest, self.width):
                filled = min(self.pixel(data, x, y)) < 250
                if filled and start is None:
                    start = x
                elif not filled and start is not None:
                    if x - start > 20:
                        runs.append((start + x) // 2)
                    start = None
            return y, runs
        raise harness.Failure("the period buttons were not found on the screen")

    def until_drawn(self, web_pid, started, last, timeout=60, changes=True, gone=None):
        """Seconds from `started` to the last change of the window from `last` (its pixels
        before the input), once it is drawn; with `changes` false, to the end of the main
        thread's work (nothing may change on screen). With `gone` (a test of another window
        being gone), the seconds to that are kept in `gone_after`."""
        changed_at = None
        self.changes = []
        self.gone_after = None
        quiet_cpu = main_thread_ns(web_pid)
        quiet_since = time.monotonic()
        deadline = started + timeout
        while time.monotonic() < deadline:
            time.sleep(0.004)
            shot = self.grab()
            at = time.monotonic()
            cpu = main_thread_ns(web_pid)
            if gone is not None and self.gone_after is None and gone():
                self.gone_after = at - started
            changed = shot != last
            if changed:
                last, changed_at = shot, at
                self.changes.append(round((at - started) * 1000))
            if changed or cpu - quiet_cpu > 1_000_000:
                quiet_cpu, quiet_since = cpu, at
            waiting = gone is not None and self.gone_after is None
            if changed_at is not None and at - max(changed_at, quiet_since) >= QUIET_S \
                    and not waiting:
                return changed_at - started
            if not changes and at - quiet_since >= QUIET_S and not waiting:
                return quiet_since - started
        raise harness.Failure("the window did not settle" if changed_at else
                              "the window did not change")


def measure(desk, probe, web_pid, action, changes=True, gone=None):
    """Wall time to drawn and main-thread CPU of the web process for one input; with `gone`,
    also the wall time to that window gone."""
    desk.settle()
    time.sleep(0.3)
    # The pixels before the input: a page may have drawn its change by the first grab after it.
    before = probe.grab()
    cpu = main_thread_ns(web_pid)
    started = time.monotonic()
    action()
    wall = probe.until_drawn(web_pid, started, before, changes=changes, gone=gone)
    if SHOW_CHANGES:
        print("  the window changed at", probe.changes, "ms", flush=True)
    used = (main_thread_ns(web_pid) - cpu) / 1e6
    # Only the span up to the last change counts: the idle wait after it costs nothing.
    if gone is None:
        return wall * 1000, used
    return wall * 1000, used, probe.gone_after * 1000


def median(values):
    return statistics.median(values) if values else float("nan")


def bench(exe, entries, runs):
    """The figures of `runs` runs on a history of `entries` entries, in a desktop of its own."""
    desk = harness.Desktop(f"history-bench-{entries}",
                           os.path.join(harness.ROOT, "build", "bench-artifacts"))
    figures = {"open": [], "Tout": [], "write": [], "write, elsewhere": []}
    try:
        xin = XInput(desk.env["DISPLAY"])
        host = desk.tray_host()
        first, main, email = scenarios.signed_in_dashboard(desk, exe, fixed_clock=True)
        service = host.wait_event("registered", 20)["service"]
        now_ms = (int(time.time()) + first._offset) * 1000
        host.command(f"click Quitter {service}")
        first.wait_exit(15)
        host.wait_event("unregistered", 10)
        size = seed_history(first, make_history(entries, now_ms))
        print(f"{entries} entries stored ({size / 1e6:.1f} million characters)", flush=True)

        program = desk.program(exe, profile=first.profile, fake_time=scenarios.WORKDAY_MORNING,
                               fixed_clock=True)
        program._offset = first._offset
        program.start()
        service = host.wait_event("registered", 30)["service"]
        main = scenarios.main_window(desk)
        scenarios.wait_text(main, "Prochain instant bien-être", 60)
        # The main page's web process (the prompt's view shares it): the busiest one.
        web_pid = max(program.web_processes(), key=main_thread_ns)
        probe = Probe(xin, main)
        main.focus()

        def at(x, y):
            """Moves the pointer to a point of the main window."""
            xin.move(probe.x + x, probe.y + y)

        def answer_well(changes):
            """Opens the prompt from the tray and measures its "Je me sens bien" until the
            check-in is written, and until its window is gone."""
            mark = program.console.mark()
            host.command(f"click Tester Prompt {service}")
            prompt = scenarios.prompt_window(desk)
            prompt.focus()
            prompt.click(*scenarios.PROMPT_BACKGROUND)
            for _ in range(scenarios.ANSWER_TABS["bien"]):
                xin.key("Tab")
                time.sleep(0.04)
            figure = measure(desk, probe, web_pid, lambda: xin.key("Return"), changes=changes,
                             gone=lambda: not xin.viewable(prompt.id))
            program.console.wait("[History] Instant bien-être:", 15, since=mark)
            desk.no_window(scenarios.PROMPT_TITLE, 10)
            return figure

        for run in range(runs):
            # Hover first, so that only the click changes the pixels.
            at(*TAB_HISTORY)
            figures["open"].append(measure(desk, probe, web_pid, xin.click))
            if run == 0:
                desk.screenshot("opened")
            y, buttons = probe.period_buttons()
            all_button = buttons[3]  # Aujourd'hui, 7 and 30 days, then "Tout"
            at(all_button, y)
            figures["Tout"].append(measure(desk, probe, web_pid, xin.click))
            harness.check(max(probe.pixel(probe.grab(), all_button, y)) < 60,
                          "the click did not choose \"Tout\"")
            if run == 0:
                desk.screenshot("all")

            figures["write"].append(answer_well(True))
            if run == 0:
                desk.screenshot("written")
            main.focus()
            main.click(*scenarios.TAB_SETTINGS)
            scenarios.wait_text(main, "Temps entre les pauses", 30)
            figures["write, elsewhere"].append(answer_well(False))
            main.focus()
            main.click(*scenarios.TAB_DASHBOARD)
            scenarios.wait_text(main, "Prochain instant bien-être", 30)
            line = ", ".join(f"{name} {f[0]:.0f} ms ({f[1]:.0f} ms main thread)"
                             + (f", prompt gone after {f[2]:.0f} ms" if len(f) > 2 else "")
                             for name, [*_, f] in figures.items())
            print(f"run {run + 1}: {line}", flush=True)
        stored = len(program.history())
        print(f"{stored} entries stored at the end")
    finally:
        desk.close()
    return figures


def report(entries, runs, figures):
    print()
    print(f"medians over {runs} runs, {entries} stored entries:")
    targets = {"open": "  (target < 200 ms)", "Tout": "  (target < 300 ms)",
               "write": "  (target < 50 ms of main thread)", "write, elsewhere": ""}
    for name, values in figures.items():
        wall = median([v[0] for v in values])
        cpu = median([v[1] for v in values])
        gone = (f", prompt gone after {median([v[2] for v in values]):4.0f} ms"
                if values and len(values[0]) > 2 else "")
        print(f"  {name:16} drawn after {wall:6.0f} ms, main thread {cpu:6.0f} ms{gone}"
              f"{targets[name]}")
    # Other work on the machine only ever adds time: the best run is the figure it spoils least.
    print(f"best of {runs} runs:")
    for name, values in figures.items():
        gone = (f", prompt gone after {min(v[2] for v in values):4.0f} ms"
                if values and len(values[0]) > 2 else "")
        print(f"  {name:16} drawn after {min(v[0] for v in values):6.0f} ms, main thread"
              f" {min(v[1] for v in values):6.0f} ms{gone}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--entries", default="40000",
                        help="the history's size, or several sizes separated by commas, "
                             "measured one after the other in the same run")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--changes", action="store_true")
    args = parser.parse_args()
    global SHOW_CHANGES
    SHOW_CHANGES = args.changes
    exe = os.path.abspath(args.exe)
    sizes = [int(n.replace("_", "")) for n in args.entries.split(",")]
    system_run.enter_private_network()
    results = [(n, bench(exe, n, args.runs)) for n in sizes]
    for n, figures in results:
        report(n, args.runs, figures)
    return 0


if __name__ == "__main__":
    sys.exit(main())
