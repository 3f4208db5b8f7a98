#!/usr/bin/python3
"""A private desktop for the program: an Xvfb screen, a D-Bus session bus and the development
account service, started once for scripts/run, scripts/with-test-env and the system tests.

As a command it starts what it is asked for, runs the command in it and ends everything it
started with the command:

    private_desktop.py [--home] [--display] [--bus] [--account-service PORT --account-db PATH]
                       [--private-network] -- COMMAND...

The account service listens on 127.0.0.1 at the port built into the pages (8787), so two test
runs at once would meet on it. With --private-network everything it starts, and the command, get
a network namespace of their own when the machine allows one (root, or user namespaces); the
screen is then reached in that namespace only (from outside: nsenter --net=/proc/PID/ns/net).
"""
import argparse
import ctypes
import fcntl
import os
import random
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ACCOUNT_SERVICE = os.path.join(ROOT, "tools", "account-service", "server.py")
PYTHON = "/usr/bin/python3"
SCREEN = "1920x1080x24"


class DesktopError(RuntimeError):
    pass


def _log_file(logdir, name):
    return open(os.path.join(logdir, name), "w") if logdir else subprocess.DEVNULL


def _close(log):
    if log is not subprocess.DEVNULL:
        log.close()  # the child has its own


def start_display(env, logdir=None, screen=SCREEN, private_network=False):
    """An Xvfb server on a display number it picks itself (-displayfd); (process, ":N").

    Xvfb's choice holds against servers started at the same time because it first binds the
    display's abstract socket, which only one server can hold. Those sockets belong to the
    network namespace: in a private one the server listens on that socket alone, so that it
    replaces none of the socket files in /tmp/.X11-unix that servers elsewhere own under the
    same number; its clients then have to be in that namespace."""
    listen = ["-nolisten", "tcp"] + (["-nolisten", "unix"] if private_network else [])
    # A server started beside others' now and then exits without reporting a display; its log
    # then says why, and another start finds one.
    for attempt in range(5):
        read_fd, write_fd = os.pipe()
        log = _log_file(logdir, f"xvfb-{attempt}.log")
        proc = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", screen,
                                 *listen, "-noreset"], env=env, stdin=subprocess.DEVNULL,
                                stdout=log, stderr=log, pass_fds=(write_fd,))
        _close(log)
        os.close(write_fd)
        with os.fdopen(read_fd) as f:
            number = f.readline().strip()
        if number.isdigit():
            return proc, ":" + number
        stop(proc)
        time.sleep(random.uniform(0.05, 0.5))
    why = ""
    if logdir:
        with open(os.path.join(logdir, f"xvfb-{attempt}.log")) as f:
            why = f": {f.read()[-400:]!r}"
    raise DesktopError(f"Xvfb did not report its display{why}")


def start_bus(env, path, logdir=None):
    """A session bus listening on the socket file `path`; (process, address)."""
    log = _log_file(logdir, "bus.log")
    proc = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                             f"--address=unix:path={path}", "--print-address=1"], env=env,
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=log)
    _close(log)
    address = proc.stdout.readline().decode().strip()
    proc.stdout.close()
    if not address:
        stop(proc)
        raise DesktopError("dbus-daemon did not report its address")
    return proc, address


def port_open(port):
    with socket.socket() as s:
        s.settimeout(0.2)
        return s.connect_ex(("127.0.0.1", port)) == 0


def start_account_service(env, port, db, log_path, timeout=30):
    """The development account service on 127.0.0.1:`port`, once it listens; its lines go to
    `log_path`."""
    if not os.path.exists(ACCOUNT_SERVICE):
        raise DesktopError(f"no account service at {ACCOUNT_SERVICE}")
    with open(log_path, "w") as log:
        proc = subprocess.Popen([PYTHON, ACCOUNT_SERVICE, "--port", str(port), "--db", db],
                                env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log)
    # Its own line says it listens: the port alone may be another run's service.
    deadline = time.monotonic() + timeout
    while proc.poll() is None:
        with open(log_path, errors="replace") as log:
            if "account-service: listening on" in log.read():
                return proc
        if time.monotonic() >= deadline:
            stop(proc)
            raise DesktopError(f"the account service did not listen on 127.0.0.1:{port} "
                               f"within {timeout} s")
        time.sleep(0.05)
    taken = " (the port is taken: another run or service listens there)" if port_open(
        port) else ""
    raise DesktopError(f"the account service could not listen on 127.0.0.1:{port}{taken}")


def stop(proc, grace=5):
    if proc is None or proc.poll() is not None:
        return
    proc.terminate()
    try:
        proc.wait(grace)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


# ---------------------------------------------------------------------------------------------
# A network namespace of our own

CLONE_NEWUSER = 0x10000000
CLONE_NEWNET = 0x40000000
SIOCGIFFLAGS, SIOCSIFFLAGS, IFF_UP = 0x8913, 0x8914, 0x1


def _loopback_up():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        request = struct.pack("16sH14x", b"lo", 0)
        flags = struct.unpack("16sH14x", fcntl.ioctl(s, SIOCGIFFLAGS, request))[1]
        fcntl.ioctl(s, SIOCSIFFLAGS, struct.pack("16sH14x", b"lo", flags | IFF_UP))


def _write(path, text):
    with open(path, "w") as f:
        f.write(text)


def enter_private_network():
    """Moves this process, and whatever it starts from now on, into a network namespace of its
    own with its loopback up. Root may do it directly; another user through a user namespace
    that maps them to themselves (same uid and gid, so files keep their owners). Call it
    before any thread is started. False when the machine allows neither."""
    libc = ctypes.CDLL(None, use_errno=True)
    uid, gid = os.geteuid(), os.getegid()
    if libc.unshare(CLONE_NEWNET) != 0:
        if uid == 0 or libc.unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0:
            return False
        try:
            _write("/proc/self/setgroups", "deny")
            _write("/proc/self/uid_map", f"{uid} {uid} 1")
            _write("/proc/self/gid_map", f"{gid} {gid} 1")
        except OSError:
            return False
    try:
        _loopback_up()
    except OSError:
        return False
    return True


# ---------------------------------------------------------------------------------------------
# As a command


def private_folders(base):
    """A temporary HOME and XDG folders under `base`, as environment variables."""
    home = os.path.join(base, "home")
    env = {"HOME": home, "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
           "XDG_CONFIG_HOME": os.path.join(home, ".config"),
           "XDG_CACHE_HOME": os.path.join(home, ".cache"),
           "XDG_STATE_HOME": os.path.join(home, ".local", "state"),
           "XDG_RUNTIME_DIR": os.path.join(base, "run")}
    for path in env.values():
        os.makedirs(path, exist_ok=True)
    os.chmod(env["XDG_RUNTIME_DIR"], 0o700)
    return env


class _Ended(Exception):
    pass


def _ended(signum, _frame):
    raise _Ended(signum)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--home", action="store_true",
                        help="a temporary HOME and XDG folders, removed at the end")
    parser.add_argument("--display", choices=("always", "if-none"),
                        help="an Xvfb screen (if-none: only when DISPLAY is unset)")
    parser.add_argument("--announce", default="",
                        help="a line printed once a screen was started; {display} is its name")
    parser.add_argument("--bus", choices=("always", "if-none"),
                        help="a session bus (if-none: only without DBUS_SESSION_BUS_ADDRESS)")
    parser.add_argument("--account-service", type=int, metavar="PORT")
    parser.add_argument("--account-db", help="the account service's SQLite file")
    parser.add_argument("--account-log", help="where the account service writes its lines")
    parser.add_argument("--private-network", action="store_true",
                        help="the account service and the command in a network namespace of "
                             "their own, when the machine allows one")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args(argv)
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("give a command after --")

    signal.signal(signal.SIGTERM, _ended)
    signal.signal(signal.SIGHUP, _ended)
    tmp = tempfile.mkdtemp(prefix="brelmora-env.")
    env = dict(os.environ)
    procs = []
    child = None
    try:
        if args.home:
            env.update(private_folders(tmp))
            env["BRELMORA_TEST_TMP"] = tmp
        private = args.private_network and enter_private_network()
        if args.display == "always" or (args.display == "if-none" and not env.get("DISPLAY")):
            proc, display = start_display(env, tmp, private_network=private)
            procs.append(proc)
            env["DISPLAY"] = display
            if args.announce:
                print(args.announce.replace("{display}", display), flush=True)
        if args.bus == "always" or (args.bus == "if-none"
                                    and not env.get("DBUS_SESSION_BUS_ADDRESS")):
            proc, address = start_bus(env, os.path.join(tmp, "bus"), tmp)
            procs.append(proc)
            env["DBUS_SESSION_BUS_ADDRESS"] = address
        if args.account_service is not None:
            port = args.account_service
            db = args.account_db or os.path.join(tmp, "accounts.sqlite")
            try:
                procs.append(start_account_service(
                    env, port, db, args.account_log or os.path.join(tmp, "account-service.log")))
            except DesktopError as error:
                shared = args.private_network and not private
                raise DesktopError(
                    f"{error}" + ("; this machine gives no private network (neither root nor "
                                  "user namespaces), so runs at the same time share 127.0.0.1"
                                  if shared else "")) from None
            env["BRELMORA_ACCOUNT_SERVICE"] = f"http://127.0.0.1:{port}"
        child = subprocess.Popen(command, env=env)
        while True:
            try:
                return child.wait()
            except KeyboardInterrupt:
                continue  # the command had the interrupt too, and decides
    except DesktopError as error:
        print(f"private desktop: {error}", file=sys.stderr)
        return 1
    except _Ended as ended:
        return 128 + ended.args[0]
    finally:
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        stop(child)
        for proc in reversed(procs):
            stop(proc)
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
