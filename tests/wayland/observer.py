#!/usr/bin/python3
"""A plain window for the Wayland session tests: one solid colour, its title from the command
line, and on stdout one line per focus change and per key it receives."""
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gtk  # noqa: E402


def say(text):
    print(text, flush=True)


window = Gtk.Window(title=sys.argv[1] if len(sys.argv) > 1 else "observer")
window.set_default_size(1920, 1080)
css = Gtk.CssProvider()
css.load_from_data(b"window { background: #ff00ff; }")
window.get_style_context().add_provider(css, Gtk.STYLE_PROVIDER_PRIORITY_APPLICATION)
window.connect("focus-in-event", lambda *_: say("focus-in"))
window.connect("focus-out-event", lambda *_: say("focus-out"))
window.connect("key-press-event", lambda _w, e: say("key " + Gtk.accelerator_name(e.keyval, 0)))
window.connect("map-event", lambda *_: say("mapped"))
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
