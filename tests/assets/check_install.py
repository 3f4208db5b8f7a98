#!/usr/bin/python3
"""Installs the build into a temporary prefix and checks what lands where.

    check_install.py <build-dir>
"""
import configparser
import os
import shutil
import struct
import subprocess
import sys
import tempfile

APP_ID = "com.dromvale.brelmora"


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is not a PNG"
    return struct.unpack(">II", head[16:24])


def main():
    build = sys.argv[1]
    with tempfile.TemporaryDirectory() as prefix:
        subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True,
                       stdout=subprocess.DEVNULL)
        exe = os.path.join(prefix, "bin", "brelmora")
        assert os.access(exe, os.X_OK), "no executable bin/brelmora"
        app = os.path.join(prefix, "libexec", "brelmora", "brelmora-app")
        assert os.access(app, os.X_OK), "no executable libexec/brelmora/brelmora-app"
        # The installed parent starts the installed program: with no display it ends as the
        # program does (101 and its reason), not with 127 for a program it could not find.
        runtime = os.path.join(prefix, "runtime")
        os.mkdir(runtime, 0o700)
        started = subprocess.run([exe], env={"PATH": "/usr/bin:/bin", "HOME": prefix,
                                             "XDG_RUNTIME_DIR": runtime},
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                 timeout=60)
        assert started.returncode == 101 and "cannot open the display" in started.stdout, \
            f"bin/brelmora without a display: {started.returncode} {started.stdout!r}"
        assert "thread 'brelmora'" in started.stdout, started.stdout

        entry = os.path.join(prefix, "share", "applications", APP_ID + ".desktop")
        parser = configparser.ConfigParser(interpolation=None)
        parser.optionxform = str
        parser.read(entry, encoding="utf-8")
        d = parser["Desktop Entry"]
        # The program by its full path; the class its windows have (see the GTK back end).
        for key, value in {"Type": "Application", "Name": "Brelmora", "Exec": exe,
                           "TryExec": exe, "Icon": APP_ID, "Categories": "Utility;",
                           "StartupWMClass": "Brelmora"}.items():
            assert d.get(key) == value, f"{key}={d.get(key)!r} in {entry}"
        # The tray menu's entries, reaching the running instance with their menu ids.
        actions = {"show": ("Afficher l'app", "show"),
                   "test-prompt": ("Tester Prompt", "test_notification"),
                   "quit": ("Quitter", "quit")}
        assert d.get("Actions") == "".join(a + ";" for a in actions), f"Actions={d.get('Actions')!r}"
        for action, (name, menu_id) in actions.items():
            a = parser[f"Desktop Action {action}"]
            assert a.get("Name") == name, f"{action}: Name={a.get('Name')!r}"
            assert a.get("Exec") == f"{exe} --action={menu_id}", f"{action}: Exec={a.get('Exec')!r}"
        if shutil.which("desktop-file-validate"):
            subprocess.run(["desktop-file-validate", entry], check=True)
        # GLib, as desktops read entries, with the prefix not on PATH.
        probe = ("import sys, gi; gi.require_version('Gio', '2.0'); from gi.repository import Gio;"
                 "info = Gio.DesktopAppInfo.new_from_filename(sys.argv[1]);"
                 "print(info.get_executable() if info else '')")
        found = subprocess.run(["/usr/bin/python3", "-c", probe, entry], check=True,
                               env={"PATH": "/usr/bin:/bin"}, stdout=subprocess.PIPE,
                               text=True).stdout.strip()
        assert found == exe, f"GLib rejects {entry} without the prefix on PATH ({found!r})"

        icons = os.path.join(prefix, "share", "icons", "hicolor")
        for size in (32, 48, 128, 256):
            icon = os.path.join(icons, f"{size}x{size}", "apps", APP_ID + ".png")
            assert png_size(icon) == (size, size), f"{icon} is {png_size(icon)}"
        svg = os.path.join(icons, "scalable", "apps", APP_ID + ".svg")
        with open(svg, "rb") as f:
            assert b"<svg" in f.read(4096), f"{svg} is not an SVG"
    print("install layout ok")


if __name__ == "__main__":
    main()
