#!/usr/bin/python3
"""A fake StatusNotifierWatcher and host for tests, plus one-shot item probes.

usage:
  /usr/bin/python3 fake_sni_watcher.py serve [--no-host]
      Owns org.kde.StatusNotifierWatcher on the session bus and acts as its host (with --no-host,
      a watcher that no host stands behind: IsStatusNotifierHostRegistered is false until the
      command "host"). Writes one
      JSON line per event to standard output:
        {"event": "ready"}                                      the name is owned
        {"event": "registered", "service": NAME, "path": PATH}  RegisterStatusNotifierItem, once
                                                                the item answered a read of its
                                                                properties
        {"event": "unregistered", "service": NAME}              a registered item left the bus
      and reads commands from standard input, one per line, answering each with one JSON line
      {"reply": COMMAND, ...} (or {"reply": COMMAND, "error": TEXT}). SERVICE defaults to the
      item registered last.
        items                        -> "items": [NAME...]
        props [SERVICE]              -> "properties": {...}; IconPixmap as [[w, h, ARGB hex]]
        activate|secondary|context [X Y] [SERVICE]
                                     -> calls Activate / SecondaryActivate / ContextMenu
        scroll [SERVICE]             -> calls Scroll(1, "vertical")
        layout [SERVICE]             -> "items": [{"id", "label", "type", "enabled"}...]
        click ID_OR_LABEL [SERVICE]  -> sends the dbusmenu Event "clicked"; "id": the item id
                                        (the label may hold spaces; a last word that is a
                                        bus name is taken as SERVICE)
        restart                      -> leaves the bus and comes back on a new connection (a
                                        new owner of the watcher name); items must register again
        host                         -> a host registers: IsStatusNotifierHostRegistered turns
                                        true and StatusNotifierHostRegistered is sent
        quit
      Ends on "quit", end of input, SIGTERM or SIGINT.
  /usr/bin/python3 fake_sni_watcher.py props|layout SERVICE
  /usr/bin/python3 fake_sni_watcher.py activate|secondary|context SERVICE [X Y]
  /usr/bin/python3 fake_sni_watcher.py click SERVICE ID_OR_LABEL
      The same probes once against an item, without owning the watcher name; one JSON line.
Needs python3-dbus and python3-gi; the bus is $DBUS_SESSION_BUS_ADDRESS.
"""
import os
import signal
import sys

import dbus
import dbus.bus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

from dbus_values import emit, plain

WATCHER = "org.kde.StatusNotifierWatcher"
WATCHER_PATH = "/StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
ITEM_PATH = "/StatusNotifierItem"
MENU = "com.canonical.dbusmenu"
PROPS = "org.freedesktop.DBus.Properties"


# ---- probes of one item ----

def item_object(bus, service, path=ITEM_PATH):
    return bus.get_object(service, path, introspect=False)


def read_props(bus, service, path=ITEM_PATH):
    props = item_object(bus, service, path).GetAll(ITEM, dbus_interface=PROPS)
    return {str(k): plain(v) for k, v in props.items()}


def call_item(bus, service, method, x=0, y=0, path=ITEM_PATH):
    obj = item_object(bus, service, path)
    if method == "scroll":
        obj.Scroll(dbus.Int32(1), "vertical", dbus_interface=ITEM)
        return
    name = {"activate": "Activate", "secondary": "SecondaryActivate",
            "context": "ContextMenu"}[method]
    getattr(obj, name)(dbus.Int32(x), dbus.Int32(y), dbus_interface=ITEM)


def menu_object(bus, service, path=ITEM_PATH):
    menu_path = item_object(bus, service, path).Get(ITEM, "Menu", dbus_interface=PROPS)
    return bus.get_object(service, menu_path, introspect=False)


def read_layout(bus, service, path=ITEM_PATH):
    _, layout = menu_object(bus, service, path).GetLayout(
        dbus.Int32(0), dbus.Int32(-1), dbus.Array([], signature="s"), dbus_interface=MENU)
    items = []
    for child in layout[2]:
        item_id, props, _ = child
        props = plain(props)
        items.append({"id": int(item_id), "label": props.get("label", ""),
                      "type": props.get("type", "standard"),
                      "enabled": props.get("enabled", True)})
    return items


def click(bus, service, which, path=ITEM_PATH):
    target = None
    for item in read_layout(bus, service, path):
        if str(item["id"]) == which or item["label"] == which:
            target = item["id"]
            break
    if target is None:
        raise LookupError("no menu item " + which)
    menu_object(bus, service, path).Event(
        dbus.Int32(target), "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0),
        dbus_interface=MENU)
    return target


# ---- the watcher ----

class Watcher(dbus.service.Object):
    def __init__(self, bus, host):
        super().__init__(bus, WATCHER_PATH)
        self.host = host

    @dbus.service.method(WATCHER, in_signature="s", out_signature="", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        if service.startswith("/"):
            self.host.registered(str(sender), str(service))
        else:
            self.host.registered(str(service), ITEM_PATH)
        self.StatusNotifierItemRegistered(service)

    @dbus.service.method(WATCHER, in_signature="s", out_signature="")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.method(PROPS, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.GetAll(interface)[name]

    @dbus.service.method(PROPS, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {"RegisteredStatusNotifierItems": dbus.Array(self.host.names(), signature="s"),
                "IsStatusNotifierHostRegistered": dbus.Boolean(self.host.has_host),
                "ProtocolVersion": dbus.Int32(0)}

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemUnregistered(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="")
    def StatusNotifierHostRegistered(self):
        pass


class Host:
    def __init__(self, loop, has_host=True):
        self.loop = loop
        self.has_host = has_host
        self.items = {}  # service -> (path, name watch)
        self.last = None
        self.bus = None
        self.watcher = None
        self.name = None
        self.connect()

    def names(self):
        return list(self.items)

    def connect(self):
        self.bus = dbus.bus.BusConnection(os.environ["DBUS_SESSION_BUS_ADDRESS"])
        self.watcher = Watcher(self.bus, self)
        self.name = dbus.service.BusName(WATCHER, self.bus, do_not_queue=True)

    def disconnect(self):
        for _, watch in self.items.values():
            watch.cancel()
        self.items.clear()
        self.last = None
        self.watcher.remove_from_connection()
        self.name = None
        self.bus.close()

    def registered(self, service, path):
        if service in self.items:
            self.items[service][1].cancel()

        def owner_changed(owner, service=service):
            if owner == "" and service in self.items:
                self.items.pop(service)[1].cancel()
                if self.last == service:
                    self.last = None
                self.watcher.StatusNotifierItemUnregistered(service)
                emit({"event": "unregistered", "service": service})

        watch = self.bus.watch_name_owner(service, owner_changed)
        self.items[service] = (path, watch)
        self.last = service

        # Said once the item has answered a first read of its properties, as a host makes: by
        # then its program has also taken in what this watcher told it before (its answers
        # come from the loop that took the earlier messages), so a test acting next does not
        # race the item's own view of the tray.
        def said(*_):
            emit({"event": "registered", "service": service, "path": path})

        item_object(self.bus, service, path).GetAll(
            ITEM, dbus_interface=PROPS, reply_handler=said, error_handler=said)

    def target(self, words):
        service = words[0] if words else self.last
        if service is None:
            raise LookupError("no item registered")
        return service, self.items.get(service, (ITEM_PATH, None))[0]

    def command(self, line):
        words = line.split()
        if not words:
            return
        cmd, rest = words[0], words[1:]
        try:
            if cmd == "items":
                emit({"reply": cmd, "items": self.names()})
            elif cmd == "props":
                service, path = self.target(rest)
                emit({"reply": cmd, "service": service,
                      "properties": read_props(self.bus, service, path)})
            elif cmd in ("activate", "secondary", "context", "scroll"):
                x, y = (int(rest[0]), int(rest[1])) if len(rest) >= 2 else (0, 0)
                service, path = self.target(rest[2:] if len(rest) >= 2 else rest)
                call_item(self.bus, service, cmd, x, y, path)
                emit({"reply": cmd, "ok": True})
            elif cmd == "layout":
                service, path = self.target(rest)
                emit({"reply": cmd, "items": read_layout(self.bus, service, path)})
            elif cmd == "click":
                service_given = len(rest) > 1 and (rest[-1] in self.items or
                                                   rest[-1].startswith((":", "org.")))
                service, path = self.target(rest[-1:] if service_given else [])
                label = " ".join(rest[:-1] if service_given else rest)
                emit({"reply": cmd, "id": click(self.bus, service, label, path)})
            elif cmd == "restart":
                self.disconnect()
                self.connect()
                emit({"reply": cmd, "ok": True})
            elif cmd == "host":
                self.has_host = True
                self.watcher.StatusNotifierHostRegistered()
                emit({"reply": cmd, "ok": True})
            elif cmd == "quit":
                emit({"reply": cmd, "ok": True})
                self.loop.quit()
            else:
                emit({"reply": cmd, "error": "unknown command"})
        except (dbus.exceptions.DBusException, LookupError, IndexError, ValueError) as e:
            emit({"reply": cmd, "error": str(e)})


def serve(has_host=True):
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    loop = GLib.MainLoop()
    host = Host(loop, has_host)
    for signo in (signal.SIGTERM, signal.SIGINT):
        GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signo, loop.quit)

    def on_input(fd, condition):
        line = sys.stdin.readline()
        if not line:
            loop.quit()
            return False
        host.command(line.strip())
        return True

    GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP, on_input)
    emit({"event": "ready"})
    loop.run()
    return 0


def once(args):
    bus = dbus.SessionBus()
    cmd, service = args[0], args[1]
    try:
        if cmd == "props":
            emit({"reply": cmd, "properties": read_props(bus, service)})
        elif cmd == "layout":
            emit({"reply": cmd, "items": read_layout(bus, service)})
        elif cmd in ("activate", "secondary", "context"):
            x, y = (int(args[2]), int(args[3])) if len(args) >= 4 else (0, 0)
            call_item(bus, service, cmd, x, y)
            emit({"reply": cmd, "ok": True})
        elif cmd == "click":
            emit({"reply": cmd, "id": click(bus, service, " ".join(args[2:]))})
        else:
            print(__doc__, file=sys.stderr)
            return 2
    except (dbus.exceptions.DBusException, LookupError, IndexError, ValueError) as e:
        emit({"reply": cmd, "error": str(e)})
        return 1
    return 0


def main():
    args = sys.argv[1:]
    if args and args[0] == "serve" and args[1:] in ([], ["--no-host"]):
        return serve(has_host=not args[1:])
    if len(args) >= 2:
        return once(args)
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
