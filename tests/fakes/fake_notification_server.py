#!/usr/bin/python3
"""A fake desktop notification server (org.freedesktop.Notifications) for tests.

usage: /usr/bin/python3 fake_notification_server.py [--record FILE] [--fail MESSAGE] [--hang]

Owns org.freedesktop.Notifications on the session bus ($DBUS_SESSION_BUS_ADDRESS), then
writes one JSON line per event to standard output:
  {"event": "ready"}                                   once the name is owned
  {"event": "notify", "app_name": ..., "replaces_id": ..., "app_icon": ..., "summary": ...,
   "body": ..., "actions": [...], "hints": {...}, "expire_timeout": ...}   per Notify call
With --record FILE each notify line is also appended to FILE. With --fail MESSAGE every Notify
call is answered with the D-Bus error org.freedesktop.DBus.Error.Failed and that message (the
call is still reported). With --hang no Notify call is ever answered (still reported). Ends on SIGTERM or SIGINT. Needs python3-dbus and python3-gi.
"""
import argparse
import signal
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

from dbus_values import emit, plain

BUS_NAME = "org.freedesktop.Notifications"
OBJECT_PATH = "/org/freedesktop/Notifications"


class Server(dbus.service.Object):
    def __init__(self, bus, record, failure, hang):
        super().__init__(bus, OBJECT_PATH)
        self.record = record
        self.failure = failure
        self.hang = hang
        self.next_id = 1

    @dbus.service.method(BUS_NAME, in_signature="susssasa{sv}i", out_signature="u",
                         async_callbacks=("reply", "error"))
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints,
               expire_timeout, reply, error):
        emit({"event": "notify", "app_name": plain(app_name), "replaces_id": plain(replaces_id),
              "app_icon": plain(app_icon), "summary": plain(summary), "body": plain(body),
              "actions": plain(actions), "hints": plain(hints),
              "expire_timeout": plain(expire_timeout)}, self.record)
        if self.hang:
            return
        if self.failure is not None:
            error(dbus.exceptions.DBusException(self.failure,
                                                name="org.freedesktop.DBus.Error.Failed"))
            return
        self.next_id += 1
        reply(dbus.UInt32(self.next_id - 1))

    @dbus.service.method(BUS_NAME, in_signature="", out_signature="as")
    def GetCapabilities(self):
        return ["body", "sound"]

    @dbus.service.method(BUS_NAME, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ("fake-notification-server", "tests", "1.0", "1.2")

    @dbus.service.method(BUS_NAME, in_signature="u", out_signature="")
    def CloseNotification(self, notification_id):
        self.NotificationClosed(notification_id, dbus.UInt32(3))

    @dbus.service.signal(BUS_NAME, signature="uu")
    def NotificationClosed(self, notification_id, reason):
        pass


def main():
    parser = argparse.ArgumentParser(description="fake org.freedesktop.Notifications")
    parser.add_argument("--record", help="append each notify line to this file")
    parser.add_argument("--fail", metavar="MESSAGE", help="answer Notify with this error")
    parser.add_argument("--hang", action="store_true", help="never answer Notify")
    options = parser.parse_args()

    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName(BUS_NAME, bus, do_not_queue=True)
    server = Server(bus, options.record, options.fail, options.hang)
    loop = GLib.MainLoop()
    for signo in (signal.SIGTERM, signal.SIGINT):
        GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signo, loop.quit)
    emit({"event": "ready"})
    loop.run()
    del server, name
    return 0


if __name__ == "__main__":
    sys.exit(main())
