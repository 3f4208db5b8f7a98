#!/usr/bin/python3
"""Runtime figures of the real program beside its peers on a private Xvfb desktop.

usage: /usr/bin/python3 runtime_bench.py --exe PATH --bare PATH --pages PATH
                                         [--runs N] [--cpu-seconds S] [--cpu-runs N]
                                         [--compare LABEL=PATH]... [--no-peers] [--threads]

Every program runs as a user starts it: without the test environment's rendering variables
(WEBKIT_DISABLE_COMPOSITING_MODE, LIBGL_ALWAYS_SOFTWARE, NO_AT_BRIDGE), on a 1920 x 1080 Xvfb
screen without a GPU. Beside the program the same run measures:
  bare       a bare WebKitGTK view (bare_webview): the platform's floor;
  workrave   and safeeyes, the Debian packages, when installed: other break reminders;
  LABEL      with --compare, another build of the program (before/after a change).
Figures (medians over N runs where a figure is taken per run):
  first paint   process start to the main page drawn: a light background pixel and the heading's
                dark pixels where the sign-in page draws them (the bare view draws a block
                there); a just-mapped window is black on Xvfb and counts as nothing. Run 1 is
                cold and left out of the median.
  signed in     the same for a start with a stored session, to the dashboard: the first frame
                whose header band is the one it settles on (another screen shown first, such
                as the sign-in page, does not count), after one sign-in on the real clock.
  memory        of each process tree, once the page has settled: "distinct" counts each
                resident physical page once (resident_pages, through pagemap), PSS splits the
                pages shared with other processes, so it moves with whatever else runs.
  prompt        the tray's "Tester Prompt" to the prompt window mapped, and the memory it adds.
  idle CPU      all subjects at once over S seconds: the program signed in on the dashboard
                (the bare view changing one text a second, workrave with its timer window),
                then with its main window hidden (workrave's window unmapped, safeeyes). CPU
                is the run time of every thread of the tree (schedstat, in % of one core);
                wakeups are the tree's scheduling slices per second.
Figures only: nothing passes or fails.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "system"))

import harness  # noqa: E402
import run as system_run  # noqa: E402
import scenarios  # noqa: E402
from xinput import XInput  # noqa: E402

BARE_TITLE = "Bare web view"
# Set by the test environment only; a user's session has none of them.
TEST_VARIABLES = ("WEBKIT_DISABLE_COMPOSITING_MODE", "LIBGL_ALWAYS_SOFTWARE", "NO_AT_BRIDGE")
# The dashboard's header: the part of its first frame that does not move afterwards.
HEADER_BAND = 72
PEERS = {"workrave": "/usr/bin/workrave", "safeeyes": "/usr/bin/safeeyes"}


def tree(program):
    return [program.proc.pid] + program.children()


def pss_kib(program):
    total = 0
    for pid in tree(program):
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
        except OSError:
            continue
    return total


class Memory:
    def __init__(self, pages_tool):
        self.tool = pages_tool

    def distinct_kib(self, program):
        out = subprocess.run([self.tool, *map(str, tree(program))], capture_output=True,
                             text=True)
        return int(out.stdout) if out.returncode == 0 else float("nan")

    def both(self, program):
        return self.distinct_kib(program), pss_kib(program)


def threads(program):
    """{(pid, tid): (name, run ns, slices)} of every live thread of the tree."""
    found = {}
    for pid in tree(program):
        try:
            tids = os.listdir(f"/proc/{pid}/task")
        except OSError:
            continue
        for tid in tids:
            try:
                with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                    run_ns, _, slices = (int(v) for v in f.read().split())
                with open(f"/proc/{pid}/task/{tid}/comm") as f:
                    name = f.read().strip()
            except (OSError, ValueError):
                continue
            found[(pid, tid)] = (name, run_ns, slices)
    return found


def sample_cpu(subjects, seconds):
    """{name: (cpu %, wakeups/s, per-thread list)} over the same `seconds` for every subject."""
    before = {name: threads(p) for name, p in subjects.items()}
    start = time.monotonic()
    time.sleep(seconds)
    after = {name: threads(p) for name, p in subjects.items()}
    elapsed = time.monotonic() - start
    result = {}
    for name in subjects:
        per_thread = []
        for key, (comm, run_ns, slices) in after[name].items():
            _, run0, slices0 = before[name].get(key, (comm, 0, 0))
            per_thread.append((comm, key[0], (run_ns - run0) / 1e9, slices - slices0))
        cpu = sum(t[2] for t in per_thread) / elapsed * 100
        wakeups = sum(t[3] for t in per_thread) / elapsed
        result[name] = (cpu, wakeups, sorted(per_thread, key=lambda t: -t[2]))
    return result


class Screen:
    """Reads pixels of the private screen directly, fast enough to poll every few ms."""

    def __init__(self, display):
        import gi
        gi.require_version("Gdk", "3.0")
        from gi.repository import Gdk
        self._gdk = Gdk
        self._root = Gdk.Display.open(display).get_default_screen().get_root_window()

    def pixels(self, x, y, width, height):
        pixbuf = self._gdk.pixbuf_get_from_window(self._root, x, y, width, height)
        if pixbuf is None:
            return []
        data, step, channels = pixbuf.get_pixels(), pixbuf.get_rowstride(), pixbuf.get_n_channels()
        found = []
        for row in range(height):
            line = data[row * step: row * step + width * channels]
            found += [line[i:i + 3] for i in range(0, len(line) - 2, channels)]
        return found


def painted(screen, main):
    """The page itself is drawn: a light background and the heading "Brelmora" where it stands."""
    x, y, _, _ = main.geometry()
    background = screen.pixels(x + 20, y + 20, 1, 1)
    if not background or min(background[0]) < 200:
        return False
    return any(max(p) < 80 for p in screen.pixels(x + 300, y + 92, 200, 40))


def user_environment(desk):
    for name in TEST_VARIABLES:
        desk.env.pop(name, None)


def start_to_first_paint(desk, screen, exe, title=scenarios.MAIN_TITLE):
    program = desk.program(exe).start()
    started = program.started_at
    main = harness.wait_until(lambda: (desk.windows(title) or [None])[0], 30,
                              "the main window", interval=0.005)
    harness.wait_until(lambda: painted(screen, main), 30, "the first paint", interval=0.005)
    return program, time.monotonic() - started


def prompt_mapped(desk, host, service):
    before = time.monotonic()
    host.proc.stdin.write(f"click Tester Prompt {service}\n".encode())
    host.proc.stdin.flush()
    prompt = harness.wait_until(lambda: (desk.windows(scenarios.PROMPT_TITLE) or [None])[0], 10,
                                "the prompt window", interval=0.005)
    return prompt, time.monotonic() - before


def program_run(desk, screen, host, memory, exe):
    """One start of the program: first paint, memory, then the prompt; quit from the tray."""
    program, paint = start_to_first_paint(desk, screen, exe)
    service = host.wait_event("registered", 20)["service"]
    time.sleep(3)  # let the page settle before measuring memory
    shown = memory.both(program)
    prompt, mapped = prompt_mapped(desk, host, service)
    scenarios.wait_text(prompt, "Comment vous sentez-vous ?", 15,
                        neutral=scenarios.PROMPT_BACKGROUND)
    time.sleep(2)
    with_prompt = memory.both(program)
    quit_from_tray(host, program, service)
    return {"paint": paint, "distinct": shown[0], "pss": shown[1], "mapped": mapped,
            "prompt distinct": with_prompt[0] - shown[0], "prompt pss": with_prompt[1] - shown[1]}


def bare_run(desk, screen, memory, exe):
    program, paint = start_to_first_paint(desk, screen, exe, BARE_TITLE)
    time.sleep(3)
    distinct, pss = memory.both(program)
    program.kill()
    return {"paint": paint, "distinct": distinct, "pss": pss}


def stored_session(desk, host, exe):
    """Signs a user in once and quits; its profile, whose starts open on the dashboard."""
    email = scenarios.email_for(desk, "returning")
    desk.register(email, scenarios.PASSWORD)
    program = desk.program(exe).start()
    main = harness.wait_until(lambda: (desk.windows(scenarios.MAIN_TITLE) or [None])[0], 30,
                              "the main window")
    service = host.wait_event("registered", 20)["service"]
    scenarios.sign_in(desk, main, email)
    scenarios.skip_tutorial(desk, main)
    scenarios.wait_text(main, "Prochain instant bien-être")
    quit_from_tray(host, program, service)
    return program.profile


def quit_from_tray(host, program, service):
    host.command(f"click Quitter {service}")
    program.wait_exit(15)
    host.wait_event("unregistered", 10)


def signed_in_run(desk, xin, host, exe, profile):
    """Start to the dashboard's first frame for a stored session (see the module's text)."""
    program = desk.program(exe, profile).start()
    started = program.started_at
    main = harness.wait_until(lambda: (desk.windows(scenarios.MAIN_TITLE) or [None])[0], 30,
                              "the main window", interval=0.005)
    x, y, width, _ = main.geometry()
    shots, last = [], None
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        data, _, _ = xin.grab(x, y, width, HEADER_BAND)
        at = time.monotonic()
        if data != last:
            shots.append((at, data))
            last = data
        elif at - shots[-1][0] >= 3 and last.count(0) < len(last) // 2:
            break
        time.sleep(0.003)
    service = host.wait_event("registered", 20)["service"]
    scenarios.wait_text(main, "Prochain instant bien-être", 10)
    paint = next(at for at, data in shots if data == last) - started
    quit_from_tray(host, program, service)
    return {"paint": paint}


def signed_in_dashboard(desk, exe):
    """A program signed in on its dashboard; its main window told apart from earlier ones."""
    email = scenarios.email_for(desk)
    desk.register(email, scenarios.PASSWORD)
    earlier = set(w.id for w in desk.windows(scenarios.MAIN_TITLE))
    program = desk.program(exe, fake_time=scenarios.WORKDAY_MORNING, fixed_clock=True).start()
    main = harness.wait_until(
        lambda: next((w for w in desk.windows(scenarios.MAIN_TITLE) if w.id not in earlier),
                     None), 30, "the main window")
    scenarios.sign_in(desk, main, email)
    scenarios.skip_tutorial(desk, main)
    scenarios.wait_text(main, "Prochain instant bien-être")
    return program, main


def system_bus(desk):
    """A bus that stands for the system bus: safeeyes will not start without one."""
    path = os.path.join(desk.tmp, "system-bus")
    proc = desk._spawn(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                        f"--address=unix:path={path}", "--print-address=1"], "system-bus.log",
                       stdout=subprocess.PIPE)
    return proc.stdout.readline().decode().strip()


def start_peers(desk, wanted):
    peers = {}
    if not wanted:
        return peers
    env = {"DBUS_SYSTEM_BUS_ADDRESS": system_bus(desk)}
    for name, exe in PEERS.items():
        if os.path.exists(exe):
            peers[name] = desk.program(exe, env=env).start()
        else:
            print(f"({name} is not installed: left out)")
    return peers


def median(values):
    values = [v for v in values if v == v]
    return statistics.median(values) if values else float("nan")


def spread(values, scale=1.0, digits=0):
    values = [v * scale for v in values if v == v]
    if not values:
        return "-"
    low, mid, high = min(values), statistics.median(values), max(values)
    return f"{mid:.{digits}f} ({low:.{digits}f}–{high:.{digits}f})"


def ratio(a, b):
    return f"{a / b:.2f}x" if b and a == a and b == b else "-"


def print_threads(name, sample):
    cpu, wakeups, per_thread = sample
    print(f"    {name}: {cpu:.2f} %, {wakeups:.1f} wakeups/s")
    for comm, pid, seconds, slices in per_thread[:8]:
        if seconds > 0 or slices > 0:
            print(f"      {pid:>7} {comm:<18} {seconds * 1000:8.1f} ms {slices:6d} slices")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--bare", required=True, help="the bare web view, the platform's floor")
    parser.add_argument("--pages", required=True, help="the resident_pages tool")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--cpu-seconds", type=float, default=60)
    parser.add_argument("--cpu-runs", type=int, default=1)
    parser.add_argument("--compare", action="append", default=[], metavar="LABEL=PATH",
                        help="another build of the program, measured the same way")
    parser.add_argument("--no-peers", action="store_true")
    parser.add_argument("--threads", action="store_true", help="CPU of each thread as well")
    args = parser.parse_args()
    builds = {"brelmora": os.path.abspath(args.exe)}
    for item in args.compare:
        label, _, path = item.partition("=")
        builds[label] = os.path.abspath(path)
    bare = os.path.abspath(args.bare)
    memory = Memory(os.path.abspath(args.pages))
    system_run.enter_private_network()  # its own account service on the built origin

    desk = harness.Desktop("bench", os.path.join(harness.ROOT, "build", "bench-artifacts"))
    user_environment(desk)
    runs = {name: [] for name in [*builds, "bare"]}
    signed_in = {name: [] for name in builds}
    idle = {"shown": [], "hidden": []}
    idle_memory = {}
    try:
        screen = Screen(desk.env["DISPLAY"])
        host = desk.tray_host()
        for run in range(args.runs):
            for name, exe in builds.items():
                figures = program_run(desk, screen, host, memory, exe)
                runs[name].append(figures)
                print(f"run {run + 1} {name}: first paint {figures['paint'] * 1000:.0f} ms,"
                      f" distinct {figures['distinct'] / 1024:.1f} MiB, PSS"
                      f" {figures['pss'] / 1024:.1f} MiB, prompt mapped"
                      f" {figures['mapped'] * 1000:.0f} ms", flush=True)
            figures = bare_run(desk, screen, memory, bare)
            runs["bare"].append(figures)
            print(f"run {run + 1} bare: first paint {figures['paint'] * 1000:.0f} ms, distinct"
                  f" {figures['distinct'] / 1024:.1f} MiB", flush=True)

        xin = XInput(desk.env["DISPLAY"])
        profile = stored_session(desk, host, next(iter(builds.values())))
        for run in range(args.runs):
            for name, exe in builds.items():
                figures = signed_in_run(desk, xin, host, exe, profile)
                signed_in[name].append(figures)
                print(f"run {run + 1} {name} signed in: first paint"
                      f" {figures['paint'] * 1000:.0f} ms", flush=True)

        for run in range(args.cpu_runs):
            subjects = start_peers(desk, not args.no_peers)
            subjects["bare"] = desk.program(bare, args=["--ticking"]).start()
            mains = {}
            for name, exe in builds.items():
                subjects[name], mains[name] = signed_in_dashboard(desk, exe)
            time.sleep(5)
            idle_memory = {name: memory.both(p) for name, p in subjects.items()}
            idle["shown"].append(sample_cpu(subjects, args.cpu_seconds))
            for main in mains.values():
                scenarios.hide_main(main)
            for wid in desk.windows("Workrave"):
                desk.x("xdotool", "windowunmap", str(wid.id))
            time.sleep(3)
            idle["hidden"].append(sample_cpu(subjects, args.cpu_seconds))
            for state in ("shown", "hidden"):
                figures = ", ".join(f"{name} {s[0]:.2f} %" for name, s in idle[state][-1].items())
                print(f"cpu run {run + 1}, {state}: {figures}", flush=True)
                if args.threads:
                    for name in subjects:
                        print_threads(name, idle[state][-1][name])
            for program in subjects.values():
                program.kill()
    finally:
        desk.close()

    def col(name, key):
        return [r[key] for r in runs[name]]

    def warm(values):
        return values[1:] if len(values) > 1 else values

    print()
    print(f"start-up and memory ({args.runs} runs; median (lowest–highest), first paint over the"
          " warm runs):")
    print(f"  {'':<12}{'first paint ms':>22}{'distinct MiB':>22}{'PSS MiB':>22}"
          f"{'prompt mapped ms':>22}{'+prompt MiB':>14}")
    for name in runs:
        prompt = name != "bare"
        print(f"  {name:<12}{spread(warm(col(name, 'paint')), 1000):>22}"
              f"{spread(col(name, 'distinct'), 1 / 1024, 1):>22}"
              f"{spread(col(name, 'pss'), 1 / 1024, 1):>22}"
              f"{spread(col(name, 'mapped'), 1000) if prompt else '':>22}"
              f"{spread(col(name, 'prompt distinct'), 1 / 1024, 1) if prompt else '':>14}")
    for name in builds:
        paints = [r["paint"] for r in signed_in[name]]
        print(f"  {name + ' in':<12}{spread(warm(paints), 1000):>22}   (signed in, to the dashboard)")
    paint_bare = median(warm(col("bare", "paint")))
    for name in builds:
        paint_in = median(warm([r["paint"] for r in signed_in[name]]))
        print(f"  {name}: first paint {ratio(median(warm(col(name, 'paint'))), paint_bare)} the"
              f" bare view's signed out, {ratio(paint_in, paint_bare)} signed in (target <= 1.2x);"
              f" distinct memory"
              f" {ratio(median(col(name, 'distinct')), median(col('bare', 'distinct')))} the"
              " bare view's")

    if args.cpu_runs == 0:
        return 0
    print()
    print(f"idle, all at once ({args.cpu_runs} x {args.cpu_seconds:g} s; CPU % of one core,"
          " wakeups/s; memory once settled on the dashboard):")
    names = list(idle_memory)
    print(f"  {'':<12}{'shown CPU':>12}{'wakeups':>9}{'hidden CPU':>12}{'wakeups':>9}"
          f"{'distinct MiB':>14}{'PSS MiB':>9}")
    cpu = {state: {n: median([s[n][0] for s in idle[state]]) for n in names} for state in idle}
    wake = {state: {n: median([s[n][1] for s in idle[state]]) for n in names} for state in idle}
    for name in names:
        distinct, pss = idle_memory[name]
        print(f"  {name:<12}{cpu['shown'][name]:>11.2f}%{wake['shown'][name]:>9.1f}"
              f"{cpu['hidden'][name]:>11.2f}%{wake['hidden'][name]:>9.1f}"
              f"{distinct / 1024:>14.1f}{pss / 1024:>9.1f}")
    print("  (shown: the dashboard, the bare view's ticking text, workrave's timer window;"
          " hidden: main hidden, workrave's window unmapped; bare and safeeyes the same in both)")
    for name in builds:
        parts = [f"dashboard {ratio(cpu['shown'][name], cpu['shown']['bare'])} the bare view"
                 " (target <= 1x)"]
        if "workrave" in names:
            parts.append(f"hidden {ratio(cpu['hidden'][name], cpu['hidden']['workrave'])}"
                         " workrave (target <= 1x)")
            parts.append(f"distinct memory {ratio(idle_memory[name][0], idle_memory['workrave'][0])}"
                         " workrave's (target <= 2x)")
        if "safeeyes" in names:
            parts.append(f"hidden {ratio(cpu['hidden'][name], cpu['hidden']['safeeyes'])}"
                         " safeeyes")
        print(f"  {name}: " + "; ".join(parts))
    return 0


if __name__ == "__main__":
    if shutil.which("xdotool") is None:
        sys.exit("runtime_bench: xdotool is needed (scripts/setup installs it)")
    sys.exit(main())
