"""Shared machinery of the system tests: a private desktop, the program, its logs, its windows.

Each scenario gets a desktop of its own: an Xvfb screen of 1920 x 1080, a D-Bus session bus and
temporary HOME/XDG folders, so scenarios never see each other's windows, bus names, locks or
stored data, and may run in parallel. The screen, bus and account service are started as
scripts/private_desktop.py starts them for the other scripts. When the machine gives a network
namespace (root, or user namespaces), run.py puts the whole scenario in one, and the desktop then
starts its own development account service on 127.0.0.1:8787 (the origin built into the pages);
otherwise the scenario uses the service that scripts/with-test-env started, and the faults that
need to stop it are skipped.

Time is moved honestly with libfaketime: the program runs with a wall-clock offset read from a
file, and `Program.advance()` moves that clock forward; monotonic clocks stay real, so timers
keep their pace and only the pages' wall-clock readings jump.
"""
import calendar
import ctypes
import json
import os
import queue
import re
import select
import shutil
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "scripts"))
import private_desktop  # noqa: E402

FAKES = os.path.join(ROOT, "tests", "fakes")
ACCOUNT_PORT = 8787
PYTHON = "/usr/bin/python3"
FAKETIME_LIB = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"
PROFILE = "com.dromvale.brelmora"
SKIP = 77  # ctest's SKIP_RETURN_CODE for these tests


class Failure(AssertionError):
    pass


class Skip(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


# Every wait here ends on the event it waits for; its timeout is only the ceiling after which
# the event counts as never coming. The timeouts written in the scenarios are what a quiet
# machine needs with room to spare; on a loaded one (load 40 on 8 cores has been seen) a program
# start, a page load or a window map can take several times as long, so each ceiling is that
# many times the written one. A run that is slow is then slow, not failed, and ctest's own
# timeout still ends a hang.
LOAD_ALLOWANCE = 3


def ceiling(timeout):
    """The seconds a wait written as `timeout` goes on before it fails."""
    return timeout * LOAD_ALLOWANCE


def wait_until(predicate, timeout, what, interval=0.1):
    """Polls `predicate` until it returns a true value, which is returned."""
    timeout = ceiling(timeout)
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise Failure(f"timed out after {timeout:g} s waiting for {what}")
        time.sleep(interval)


def run(cmd, env, timeout=15, check_rc=True):
    proc = subprocess.run(cmd, env=env, capture_output=True, text=True, timeout=ceiling(timeout))
    if check_rc and proc.returncode != 0:
        raise Failure(f"{' '.join(cmd)} failed ({proc.returncode}): {proc.stderr.strip()}")
    return proc.stdout


# ---------------------------------------------------------------------------------------------
# Processes whose output lines we read


class LineLog:
    """Lines of one stream of a child process, collected by a thread, searchable while it runs."""

    def __init__(self, stream, copy_to=None):
        self.lines = []
        self.times = []  # time.monotonic() when each line was read
        self._cond = threading.Condition()
        self._copy = copy_to
        self._thread = threading.Thread(target=self._read, args=(stream,), daemon=True)
        self._thread.start()

    def _read(self, stream):
        for raw in iter(stream.readline, b""):
            line = raw.decode("utf-8", "replace").rstrip("\n")
            if self._copy:
                self._copy.write(line + "\n")
                self._copy.flush()
            with self._cond:
                self.lines.append(line)
                self.times.append(time.monotonic())
                self._cond.notify_all()

    def mark(self):
        with self._cond:
            return len(self.lines)

    def find(self, text, since=0):
        """Index of the first line from `since` on that contains `text` (or matches a regex)."""
        with self._cond:
            for i in range(since, len(self.lines)):
                if _matches(text, self.lines[i]):
                    return i
        return None

    def count(self, text, since=0):
        with self._cond:
            return sum(1 for line in self.lines[since:] if _matches(text, line))

    def wait(self, text, timeout=20, since=0, what=None):
        timeout = ceiling(timeout)
        deadline = time.monotonic() + timeout
        with self._cond:
            while True:
                for i in range(since, len(self.lines)):
                    if _matches(text, self.lines[i]):
                        return i
                since = max(since, len(self.lines))
                left = deadline - time.monotonic()
                if left <= 0:
                    raise Failure(f"timed out after {timeout:g} s waiting for the line "
                                  f"{what or _describe(text)!r}")
                self._cond.wait(left)

    def tail(self, n=40):
        with self._cond:
            return self.lines[-n:]


def _matches(pattern, line):
    if isinstance(pattern, re.Pattern):
        return pattern.search(line) is not None
    return pattern in line


def _describe(pattern):
    return pattern.pattern if isinstance(pattern, re.Pattern) else pattern


class JsonPeer:
    """A fake D-Bus peer of tests/fakes that speaks JSON lines on its standard streams."""

    def __init__(self, cmd, env, log_path):
        self._log = open(log_path, "w", encoding="utf-8")
        self.proc = subprocess.Popen(cmd, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=self._log)
        self.events = queue.Queue()
        self.replies = queue.Queue()
        self.seen = []
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        for raw in iter(self.proc.stdout.readline, b""):
            self._log.write(raw.decode("utf-8", "replace"))
            self._log.flush()
            try:
                message = json.loads(raw)
            except ValueError:
                continue
            if "reply" in message:
                self.replies.put(message)
            else:
                self.seen.append(message)
                self.events.put(message)

    def wait_event(self, name, timeout=20, match=None):
        timeout = ceiling(timeout)
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise Failure(f"timed out after {timeout:g} s waiting for the bus event {name!r}")
            try:
                message = self.events.get(timeout=left)
            except queue.Empty:
                continue
            if message.get("event") == name and (match is None or match(message)):
                return message

    def command(self, line, timeout=10):
        while not self.replies.empty():
            self.replies.get_nowait()
        self.proc.stdin.write((line + "\n").encode())
        self.proc.stdin.flush()
        try:
            reply = self.replies.get(timeout=ceiling(timeout))
        except queue.Empty:
            raise Failure(f"the fake peer did not answer {line!r}") from None
        if "error" in reply:
            raise Failure(f"the fake peer refused {line!r}: {reply['error']}")
        return reply

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self._reader.join(ceiling(5))  # its last lines go to the log before it closes
        self._log.close()


# ---------------------------------------------------------------------------------------------
# The desktop


def in_private_network():
    return os.environ.get("BRELMORA_SYSTEM_NETNS") == "1"


class Desktop:
    """Xvfb, a session bus, temporary folders and, in a private network, the account service."""

    def __init__(self, name, artifacts):
        self.name = name
        self.artifacts = artifacts
        os.makedirs(artifacts, exist_ok=True)
        self.tmp = tempfile.mkdtemp(prefix=f"brelmora-{name}-")
        self.home = os.path.join(self.tmp, "home")
        os.makedirs(self.home)
        self._procs = []
        self._peers = []
        self.programs = []
        self._closers = []
        self._shots = 0
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_STATE_HOME": os.path.join(self.home, ".local", "state"),
            "LANG": "C.UTF-8",
            "TZ": "UTC",
            "NO_AT_BRIDGE": "1",
            "GDK_BACKEND": "x11",
            "LIBGL_ALWAYS_SOFTWARE": "1",
        }
        try:
            self._start_display()
            self._start_bus()
            self._start_account_service()
        except BaseException:
            self.close()
            raise

    # -- infrastructure

    def _spawn(self, cmd, log_name, **kw):
        with open(os.path.join(self.tmp, log_name), "w") as log:  # the child keeps its own
            proc = subprocess.Popen(cmd, env=self.env, stdout=kw.pop("stdout", log), stderr=log,
                                    **kw)
        self._procs.append(proc)
        return proc

    def _start_display(self):
        proc, self.env["DISPLAY"] = private_desktop.start_display(
            self.env, self.tmp, private_network=in_private_network())
        self._procs.append(proc)

    def _start_bus(self):
        proc, self.env["DBUS_SESSION_BUS_ADDRESS"] = private_desktop.start_bus(
            self.env, os.path.join(self.tmp, "bus"), self.tmp)
        self._procs.append(proc)

    def _start_account_service(self):
        self.private_service = in_private_network()
        if not self.private_service:
            return
        self._service_db = os.path.join(self.tmp, "accounts.sqlite")
        self.start_account_service()

    def start_account_service(self):
        try:
            self.service = private_desktop.start_account_service(
                self.env, ACCOUNT_PORT, self._service_db,
                os.path.join(self.tmp, "account-service.log"))
        except private_desktop.DesktopError as error:
            raise Failure(str(error)) from None
        self._procs.append(self.service)

    def stop_account_service(self):
        check(self.private_service, "the shared account service cannot be stopped")
        self.service.terminate()
        self.service.wait(5)
        wait_until(lambda: not private_desktop.port_open(ACCOUNT_PORT), 5,
                   "the account service to stop")

    @property
    def service_origin(self):
        if self.private_service:
            return f"http://127.0.0.1:{ACCOUNT_PORT}"
        origin = os.environ.get("BRELMORA_ACCOUNT_SERVICE")
        if not origin:
            raise Skip("no development account service is running")
        return origin

    def register(self, email, password):
        """Creates an account directly on the service (a fixture, not the user's way)."""
        answer = post_json(self.service_origin + "/register.php",
                           {"email": email, "password": password, "confirm_password": password})
        check(answer.get("success"), f"registration of {email} refused: {answer}")

    def on_close(self, fn):
        """Runs `fn` when the desktop closes, after the programs have ended (an unmount)."""
        self._closers.append(fn)

    def close(self):
        for program in self.programs:
            program.kill()
        for fn in reversed(self._closers):
            fn()
        for peer in self._peers:
            peer.stop()
        for proc in reversed(self._procs):
            if proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(5)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
        shutil.rmtree(self.tmp, ignore_errors=True)

    # -- fakes on the bus

    def tray_host(self):
        """The fake StatusNotifierWatcher and host, once it owns its name."""
        peer = JsonPeer([PYTHON, os.path.join(FAKES, "fake_sni_watcher.py"), "serve"], self.env,
                        os.path.join(self.tmp, f"watcher-{len(self._peers)}.log"))
        self._peers.append(peer)
        peer.wait_event("ready", 15)
        return peer

    def xembed_tray(self):
        """An XEmbed-only notification area (no StatusNotifierWatcher), once its window is up."""
        self._spawn(["trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                     "--height", "32", "--SetDockType", "false", "--expand", "false",
                     "--transparent", "false", "--tint", "0x404040"], "trayer.log")
        wait_until(lambda: self.x("xdotool", "search", "--classname", "^trayer$",
                                  check_rc=False).strip(), 15, "the XEmbed tray to start")

    def window_manager(self, name="openbox"):
        """A window manager on the display (openbox, or xfwm4 compositing), once it has
        announced itself on the root window and shows the windows mapped from then on."""
        cmd = {"openbox": ["openbox", "--sm-disable"],
               "xfwm4": ["xfwm4", "--compositor=on", "--sm-client-disable"]}[name]
        self._spawn(cmd, f"{name}.log")
        wait_until(lambda: "window id" in self.x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK",
                                                 check_rc=False), 20, f"{name} to start")
        # openbox announces itself seconds before its start-up ends on a busy machine, and never
        # manages a window whose map was asked in between: that window stays unmapped for good.
        # A window of our own, asked to map again while it is not shown, says when the manager
        # takes windows.
        with BareWindow(self.env["DISPLAY"]) as probe:
            wait_until(probe.shown_or_map_again, 20, f"{name} to manage windows")

    def typing_window(self, title):
        """Another program's window with a focused text field (tests/fakes/typing_window.py)."""
        peer = JsonPeer([PYTHON, os.path.join(FAKES, "typing_window.py"), title], self.env,
                        os.path.join(self.tmp, f"typing-{len(self._peers)}.log"))
        self._peers.append(peer)
        peer.wait_event("ready", 15)
        return peer

    def screen_pixel(self, x, y):
        """The (r, g, b) the screen shows at (x, y)."""
        out = self.x("import", "-window", "root", "-crop", f"1x1+{x}+{y}", "-depth", "8", "txt:-",
                     check_rc=False)
        m = re.search(r"\((\d+),(\d+),(\d+)", out.splitlines()[-1] if out else "")
        return tuple(int(v) for v in m.groups()) if m else None

    def notification_server(self):
        peer = JsonPeer([PYTHON, os.path.join(FAKES, "fake_notification_server.py")], self.env,
                        os.path.join(self.tmp, f"notifications-{len(self._peers)}.log"))
        self._peers.append(peer)
        peer.wait_event("ready", 15)
        return peer

    # -- the program

    def program(self, exe, profile=None, **kw):
        """A program instance; `profile` shares data and runtime folders with an earlier one."""
        program = Program(self, exe, profile or self.new_profile(), **kw)
        self.programs.append(program)
        return program

    def new_profile(self):
        base = tempfile.mkdtemp(prefix="profile-", dir=self.tmp)
        profile = {"XDG_DATA_HOME": os.path.join(base, "data"),
                   "XDG_RUNTIME_DIR": os.path.join(base, "run")}
        for path in profile.values():
            os.makedirs(path, mode=0o700)
        return profile

    # -- the X screen

    def x(self, *cmd, timeout=15, check_rc=True):
        return run(list(cmd), self.env, timeout, check_rc)

    def screenshot(self, label):
        self._shots += 1
        path = os.path.join(self.artifacts, f"{self.name}-{self._shots:02d}-{label}.png")
        try:
            self.x("import", "-window", "root", path, timeout=30)
        except (Failure, subprocess.TimeoutExpired):
            return None
        return path

    def windows(self, title, visible=True):
        """Top-level windows whose title is exactly `title` (mapped ones only by default)."""
        cmd = ["xdotool", "search"] + (["--onlyvisible"] if visible else [])
        cmd += ["--name", "^" + re.escape(title) + "$"]
        # xdotool's walk of the window tree now and then misses a window while others come
        # and go; two walks together do not.
        walks = [self.x(*cmd, check_rc=False).split() for _ in range(2)]
        ids = dict.fromkeys(walks[0] + walks[1])
        found = []
        for wid in ids:
            window = Window(self, int(wid))
            if window.title() == title:  # xdotool's search ignores case
                found.append(window)
        return found

    def window(self, title, timeout=20):
        """The one mapped window called `title`, once it appears."""
        def one():
            found = self.windows(title)
            check(len(found) <= 1, f"more than one window {title!r}: {found}")
            return found[0] if found else None
        return wait_until(one, timeout, f"the window {title!r} to be shown")

    def no_window(self, title, timeout=10):
        wait_until(lambda: not self.windows(title), timeout, f"the window {title!r} to go")

    def stacking(self, visible=False):
        """Ids of the root's children, bottom to top (only the mapped ones with `visible`)."""
        out = self.x("xwininfo", "-root", "-children")
        ids = [int(m.group(1), 16) for m in re.finditer(r"^\s+(0x[0-9a-f]+) ", out, re.M)]
        ids.reverse()  # xwininfo lists the top-most first
        if visible:
            shown = {int(w) for w in self.x("xdotool", "search", "--onlyvisible", "--name", "",
                                            check_rc=False).split()}
            ids = [w for w in ids if w in shown]
        return ids

    def focused(self):
        return int(self.x("xdotool", "getwindowfocus", check_rc=False).strip() or 0)

    def key(self, *keys):
        self.x("xdotool", "key", "--delay", "40", *keys)
        self.settle()

    def type(self, text):
        self.x("xdotool", "type", "--delay", "25", text, timeout=60)
        self.settle()

    def settle(self, timeout=5):
        """Waits until the X server and the programs have taken the input sent so far.

        The web view queues key and pointer events apart, each waiting for the web process, so
        on a loaded machine a click sent after some keys can reach the page before them (the
        remaining keys then land outside the field). Input is taken once no thread of the X
        server or of a program's process tree is runnable for a few samples in a row."""
        pids = [self._procs[0].pid]  # the X server
        for program in self.programs:
            if program.running():
                pids += [program.proc.pid, *program.children()]
        quiet, deadline = 0, time.monotonic() + timeout
        while quiet < 3 and time.monotonic() < deadline:
            quiet = 0 if any(_runnable(pid) for pid in pids) else quiet + 1
            time.sleep(0.02)

    def replace_clipboard(self, text):
        """Puts `text` on the clipboard, held by a helper until another program takes it, so
        that a later read cannot return what an earlier copy left there."""
        script = ("import gi\n"
                  "gi.require_version('Gtk', '3.0')\n"
                  "from gi.repository import Gtk, Gdk\n"
                  "board = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)\n"
                  f"board.set_text({text!r}, -1)\n"
                  "def changed(*_):\n"
                  f"    if board.wait_for_text() != {text!r}:\n"
                  "        Gtk.main_quit()\n"
                  "board.connect('owner-change', changed)\n"
                  "print('ready', flush=True)\n"
                  "Gtk.main()\n")
        helper = self._spawn([PYTHON, "-c", script], "clipboard", stdout=subprocess.PIPE)
        helper.stdout.readline()

    def drop_file(self, path, x, y):
        """Drags the file at `path` from another program and drops it at (x, y) on the screen,
        as a user does from a file manager."""
        script = ("import gi, sys\n"
                  "gi.require_version('Gtk', '3.0')\n"
                  "from gi.repository import Gtk, Gdk\n"
                  "window = Gtk.Window(title='drag source')\n"
                  "window.set_default_size(120, 120)\n"
                  "window.move(1700, 900)\n"
                  "box = Gtk.EventBox()\n"
                  "box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK,\n"
                  "                    [Gtk.TargetEntry.new('text/uri-list', 0, 0)],\n"
                  "                    Gdk.DragAction.COPY)\n"
                  f"box.connect('drag-data-get', lambda w, c, d, i, t: d.set_uris(['file://{path}']))\n"
                  "box.connect('drag-begin', lambda *a: print('begun', flush=True))\n"
                  "box.connect('drag-end', lambda *a: Gtk.main_quit())\n"
                  "window.add(box)\n"
                  "window.connect('map-event', lambda *a: print('ready', flush=True))\n"
                  "window.show_all()\n"
                  "Gtk.main()\n")
        source = self._spawn([PYTHON, "-c", script], "drag-source", stdout=subprocess.PIPE)
        def said(word, timeout=10):
            ready, _, _ = select.select([source.stdout], [], [], ceiling(timeout))
            return bool(ready) and source.stdout.readline().strip() == word
        check(said(b"ready"), "the drag source did not start")
        self.settle()
        self.x("xdotool", "mousemove", "1760", "960", "mousedown", "1")
        self.x("xdotool", "mousemove", "1730", "930")  # past the drag threshold
        check(said(b"begun"), "the drag did not begin")
        for step in range(1, 11):  # across to the target, as a hand moves
            self.x("xdotool", "mousemove", str(1760 + (x - 1760) * step // 10),
                   str(960 + (y - 960) * step // 10))
            time.sleep(0.05)
        self.settle()
        self.x("xdotool", "mouseup", "1")
        try:
            source.wait(10)
        except subprocess.TimeoutExpired:
            raise Failure("the drag did not end") from None
        self.settle()

    def clipboard(self):
        """The text on the clipboard, read as another program would."""
        script = ("import gi, sys\n"
                  "gi.require_version('Gtk', '3.0')\n"
                  "from gi.repository import Gtk, Gdk\n"
                  "text = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).wait_for_text()\n"
                  "sys.stdout.write(text or '')\n")
        return run([PYTHON, "-c", script], self.env, timeout=15, check_rc=False)


def _runnable(pid):
    """True when a thread of `pid` is running or waiting for a processor."""
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return False
    for tid in tasks:
        try:
            with open(f"/proc/{pid}/task/{tid}/stat") as f:
                if f.read().rsplit(")", 1)[1].split()[0] == "R":
                    return True
        except (OSError, IndexError):
            continue
    return False


def post_json(url, body):
    request = urllib.request.Request(url, data=json.dumps(body).encode(), method="POST",
                                     headers={"Content-Type": "application/json"})
    try:
        with urllib.request.urlopen(request, timeout=ceiling(10)) as answer:
            return json.loads(answer.read())
    except urllib.error.HTTPError as error:
        return json.loads(error.read() or b"{}")


# ---------------------------------------------------------------------------------------------
# Windows


class Window:
    def __init__(self, desk, wid):
        self.desk = desk
        self.id = wid

    def __repr__(self):
        return f"Window(0x{self.id:x})"

    def __eq__(self, other):
        return isinstance(other, Window) and other.id == self.id

    def info(self):
        out = self.desk.x("xwininfo", "-id", str(self.id), check_rc=False)

        def field(name):
            m = re.search(rf"{re.escape(name)}:\s+(-?\d+)", out)
            return int(m.group(1)) if m else None
        state = re.search(r"Map State:\s+(\w+)", out)
        return {"x": field("Absolute upper-left X"), "y": field("Absolute upper-left Y"),
                "width": field("Width"), "height": field("Height"),
                "mapped": bool(state and state.group(1) == "IsViewable")}

    def geometry(self):
        i = self.info()
        return (i["x"], i["y"], i["width"], i["height"])

    def mapped(self):
        return self.info()["mapped"]

    def title(self):
        return self.desk.x("xdotool", "getwindowname", str(self.id), check_rc=False).rstrip("\n")

    def prop(self, name):
        out = self.desk.x("xprop", "-id", str(self.id), name, check_rc=False).strip()
        if "not found" in out or "no such atom" in out:
            return None
        return out.split("=", 1)[1].strip() if "=" in out else None

    def wm_state(self):
        value = self.prop("_NET_WM_STATE") or ""
        return {s.strip() for s in value.split(",") if s.strip()}

    def decorated(self):
        """False when _MOTIF_WM_HINTS asks for no decorations."""
        value = self.prop("_MOTIF_WM_HINTS")
        if not value:
            return True
        fields = [int(v, 0) for v in value.split(",")]
        return not (fields[0] & 2 and fields[2] == 0)

    def focus(self):
        self.desk.x("xdotool", "windowfocus", "--sync", str(self.id), check_rc=False)

    def click(self, x, y, button=1):
        self.desk.x("xdotool", "mousemove", "--window", str(self.id), str(x), str(y), "click",
                    str(button))
        self.desk.settle()

    def close(self):
        """Asks the window to close as a window manager's close button does."""
        send_delete_window(self.desk.env["DISPLAY"], self.id)

    def on_top(self):
        """True when no other shown top-level window stands above this one."""
        return self.desk.stacking(visible=True)[-1:] == [self.id]

    def pixels(self):
        """What the window shows, as (width, height, RGB bytes row by row)."""
        shot = subprocess.run(["import", "-window", str(self.id), "-depth", "8", "ppm:-"], env=self.desk.env,
                              capture_output=True, timeout=ceiling(30))
        m = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", shot.stdout)
        check(m, f"no picture of {self}: {shot.stderr[-200:]!r}")
        return int(m.group(1)), int(m.group(2)), shot.stdout[m.end():]

    def resize(self, width, height):
        self.desk.x("xdotool", "windowsize", "--sync", str(self.id), str(width), str(height),
                    check_rc=False)
        wait_until(lambda: self.geometry()[2:] == (width, height), 5,
                   f"{self} to take the size {width} x {height}")
        self.desk.settle()

    def text(self, neutral=(10, 10)):
        """The page's visible text, as a user gets it with Ctrl+A and Ctrl+C.

        A click on `neutral`, a point on the page's background, first takes the focus out of
        any field, so that Ctrl+A selects the document rather than a field's content; give None
        where a click could dismiss something (a dialog's backdrop)."""
        self.focus()
        if neutral:
            self.click(*neutral)
        self.desk.key("ctrl+a", "ctrl+c")
        time.sleep(0.2)
        return self.desk.clipboard()


def send_delete_window(display, wid):
    """Sends WM_DELETE_WINDOW, the close request a window manager sends for its close button."""
    x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                    ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                    ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

    dpy = x11.XOpenDisplay(display.encode())
    check(dpy, f"cannot open the display {display}")
    try:
        event = Event()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = wid
        event.xclient.message_type = x11.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = x11.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
        event.xclient.data[1] = 0  # CurrentTime
        x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                   ctypes.POINTER(Event)]
        x11.XSendEvent(dpy, wid, 0, 0, ctypes.byref(event))
        x11.XFlush.argtypes = [ctypes.c_void_p]
        x11.XFlush(dpy)
    finally:
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        x11.XCloseDisplay(dpy)


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("border_width", ctypes.c_int),
                ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("class_", ctypes.c_int),
                ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
                ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
                ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class BareWindow:
    """A plain top-level X window of this process, mapped at once; a context manager that
    destroys it."""

    IS_VIEWABLE = 2
    REMAP_AFTER = 2.0  # seconds

    def __init__(self, display):
        x11 = self._x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XCreateSimpleWindow.restype = ctypes.c_ulong
        x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + \
            [ctypes.c_int] * 2 + [ctypes.c_uint] * 3 + [ctypes.c_ulong] * 2
        x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                             ctypes.POINTER(XWindowAttributes)]
        for name in ("XMapWindow", "XDestroyWindow"):
            getattr(x11, name).argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x11.XStoreName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_char_p]
        for name in ("XFlush", "XCloseDisplay"):
            getattr(x11, name).argtypes = [ctypes.c_void_p]
        self._dpy = x11.XOpenDisplay(display.encode())
        check(self._dpy, f"cannot open the display {display}")
        self.id = x11.XCreateSimpleWindow(self._dpy, x11.XDefaultRootWindow(self._dpy), 0, 0,
                                          200, 100, 0, 0, 0)
        x11.XStoreName(self._dpy, self.id, b"harness probe")
        self.map()

    def map(self):
        self._x11.XMapWindow(self._dpy, self.id)
        self._x11.XFlush(self._dpy)
        self._mapped_at = time.monotonic()

    def shown(self):
        attributes = XWindowAttributes()
        if not self._x11.XGetWindowAttributes(self._dpy, self.id, ctypes.byref(attributes)):
            return False
        return attributes.map_state == self.IS_VIEWABLE

    def shown_or_map_again(self):
        """True once shown; a map asked a while ago and not carried out is asked again."""
        if self.shown():
            return True
        if time.monotonic() - self._mapped_at >= self.REMAP_AFTER:
            self.map()
        return False

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self._x11.XDestroyWindow(self._dpy, self.id)
        self._x11.XCloseDisplay(self._dpy)


def key_repeat_off(display):
    """Turns the X server's key auto-repeat off: a key that xdotool holds down a while on a busy
    machine would otherwise repeat."""
    x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    for name in ("XAutoRepeatOff", "XSync", "XCloseDisplay"):
        getattr(x11, name).argtypes = [ctypes.c_void_p] + ([ctypes.c_int] if name == "XSync"
                                                           else [])
    dpy = x11.XOpenDisplay(display.encode())
    check(dpy, f"cannot open the display {display}")
    x11.XAutoRepeatOff(dpy)
    x11.XSync(dpy, 0)
    x11.XCloseDisplay(dpy)


# ---------------------------------------------------------------------------------------------
# The program


def epoch_of(local_text):
    """Epoch seconds of "YYYY-MM-DD HH:MM:SS" in UTC, the program's time zone here."""
    return calendar.timegm(time.strptime(local_text, "%Y-%m-%d %H:%M:%S"))


class Program:
    """One run of the executable. Its stdout holds the native log, its stderr the pages' console."""

    def __init__(self, desk, exe, profile, fake_time=None, args=(), env=None, fixed_clock=False,
                 fake_monotonic=False):
        self.desk = desk
        self.exe = exe
        self.profile = profile
        self.args = list(args)
        self.extra_env = dict(env or {})
        self.fake_time = fake_time
        # A clock that never jumps needs no file: libfaketime then reads nothing once a second,
        # which would otherwise show in the CPU figures of a benchmark.
        self.fixed_clock = fixed_clock
        # With the monotonic clock moved too, advance() also brings on the pages' timers (a
        # 30-minute interval); the offset must then be positive, a time after now.
        self.fake_monotonic = fake_monotonic
        self.proc = None
        self._offset = None

    def env(self):
        env = dict(self.desk.env)
        env.update(self.profile)
        env.update(self.extra_env)
        for name in [k for k, v in env.items() if v is None]:
            del env[name]  # None in `env` removes the variable
        if self.fake_time and self._offset is None:
            self._offset = epoch_of(self.fake_time) - int(time.time())
        # A library the scenario preloads is kept beside libfaketime.
        preload = ":".join(p for p in (FAKETIME_LIB, self.extra_env.get("LD_PRELOAD")) if p)
        if self.fake_time and self.fixed_clock:
            env.update({"LD_PRELOAD": preload, "FAKETIME": f"{self._offset:+d}",
                        "FAKETIME_DONT_FAKE_MONOTONIC": "1"})
        elif self.fake_time:
            self._clock_file = os.path.join(self.profile["XDG_RUNTIME_DIR"], "..", "clock")
            self._write_clock()
            env.update({"LD_PRELOAD": preload, "FAKETIME_TIMESTAMP_FILE": self._clock_file,
                        "FAKETIME_CACHE_DURATION": "1",
                        "FAKETIME_DONT_FAKE_MONOTONIC": "0" if self.fake_monotonic else "1"})
        return env

    def _write_clock(self):
        tmp = self._clock_file + ".new"
        with open(tmp, "w") as f:
            f.write(f"{self._offset:+d}\n")
        os.replace(tmp, self._clock_file)

    def advance(self, seconds):
        """Moves the program's wall clock forward; the pages see it within about a second."""
        check(self.fake_time and not self.fixed_clock,
              "advance() needs a program started with fake_time and no fixed_clock")
        self._offset += int(seconds)
        self._write_clock()
        time.sleep(1.2)  # libfaketime re-reads the file at most once a second

    def start(self, cwd=None):
        self.started_at = time.monotonic()
        index = sum(1 for p in self.desk.programs if p.proc is not None)
        out_copy = open(os.path.join(self.desk.tmp, f"program-{index}.out"), "w")
        err_copy = open(os.path.join(self.desk.tmp, f"program-{index}.err"), "w")
        self.proc = subprocess.Popen([self.exe, *self.args], env=self.env(), cwd=cwd or self.desk.tmp,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, start_new_session=True)
        self.log = LineLog(self.proc.stdout, out_copy)
        self.console = LineLog(self.proc.stderr, err_copy)
        return self

    def wait_exit(self, timeout=20):
        timeout = ceiling(timeout)
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"the program (pid {self.proc.pid}) did not end within {timeout} s") \
                from None

    def running(self):
        return self.proc is not None and self.proc.poll() is None

    def kill(self):
        """Ends this run and the web processes it started (its own process group)."""
        if self.proc is None:
            return
        if self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, signal.SIGTERM)
                self.proc.wait(5)
            except (ProcessLookupError, subprocess.TimeoutExpired):
                pass
        try:
            os.killpg(self.proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        if self.proc.poll() is None:
            self.proc.wait(5)

    def children(self):
        """Pids of the processes in this run's process group other than the program itself."""
        pids = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                if os.getpgid(int(entry)) == self.proc.pid and int(entry) != self.proc.pid:
                    pids.append(int(entry))
            except ProcessLookupError:
                continue
        return pids

    def program_processes(self):
        """The processes of this run that run the program itself, its supervising parent aside."""
        exe = os.path.join(os.path.dirname(os.path.realpath(self.exe)), "brelmora-app")
        found = []
        for pid in self.children():
            try:
                if os.path.realpath(f"/proc/{pid}/exe") == exe:
                    found.append(pid)
            except OSError:
                continue
        return found

    def web_processes(self):
        found = []
        for pid in self.children():
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    if b"WebKitWebProcess" in f.read():
                        found.append(pid)
            except OSError:
                continue
        return found

    # -- local storage, read from the web view's own database

    def local_storage(self):
        """The key/value pairs of the pages' origin, read from WebKit's local-storage files."""
        base = os.path.join(self.profile["XDG_DATA_HOME"], PROFILE)
        values = {}
        for dirpath, _, files in os.walk(base):
            for name in files:
                if not (name.endswith(".localstorage") or name == "localstorage.sqlite3"):
                    continue
                path = os.path.join(dirpath, name)
                try:
                    db = sqlite3.connect(f"file:{path}?mode=ro", uri=True, timeout=2)
                    rows = db.execute("SELECT key, value FROM ItemTable").fetchall()
                    db.close()
                except sqlite3.Error:
                    continue
                for key, value in rows:
                    if isinstance(value, bytes):
                        value = value.decode("utf-16-le", "replace")
                    values[key] = value
        return values

    def stored(self, key, timeout=10, predicate=None):
        """The stored value of `key` once it exists (and satisfies `predicate`), JSON-decoded."""
        def read():
            text = self.local_storage().get(key)
            if text is None:
                return None
            try:
                value = json.loads(text)
            except ValueError:
                value = text
            return (value,) if predicate is None or predicate(value) else None
        return wait_until(read, timeout, f"the stored {key!r}", interval=0.25)[0]

    def history(self):
        text = self.local_storage().get("ambra-warden-history")
        return json.loads(text) if text else []
