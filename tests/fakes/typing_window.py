#!/usr/bin/python3
"""A window with one text field, for tests that type into another window than the program's.

usage: /usr/bin/python3 typing_window.py TITLE
Shows a 500 x 120 window called TITLE at (40, 40) with a field that has the focus, and writes one
JSON line per event to standard output:
  {"event": "ready"}                 the window is shown
  {"event": "text", "text": TEXT}    the field's content after each change
  {"event": "focus", "in": BOOL}     the window gained or lost the keyboard
Ends on SIGTERM, SIGINT or end of input.
"""
import json
import signal
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402


def emit(message):
    sys.stdout.write(json.dumps(message) + "\n")
    sys.stdout.flush()


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    window = Gtk.Window(title=sys.argv[1])
    window.set_default_size(500, 120)
    window.move(40, 40)
    field = Gtk.Entry()
    window.add(field)
    field.connect("changed", lambda entry: emit({"event": "text", "text": entry.get_text()}))
    window.connect("focus-in-event", lambda *_: emit({"event": "focus", "in": True}))
    window.connect("focus-out-event", lambda *_: emit({"event": "focus", "in": False}))
    window.connect("map-event", lambda *_: emit({"event": "ready"}))
    window.connect("destroy", Gtk.main_quit)
    for signo in (signal.SIGTERM, signal.SIGINT):
        GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signo, Gtk.main_quit)
    GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_HUP, lambda *_: Gtk.main_quit())
    window.show_all()
    field.grab_focus()
    Gtk.main()
    return 0


if __name__ == "__main__":
    sys.exit(main())
