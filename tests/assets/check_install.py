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

        entry = os.path.join(prefix, "share", "applications", APP_ID + ".desktop")
        parser = configparser.ConfigParser(interpolation=None)
        parser.optionxform = str
        parser.read(entry, encoding="utf-8")
        d = parser["Desktop Entry"]
        for key, value in {"Type": "Application", "Name": "Brelmora", "Exec": "brelmora",
                           "Icon": APP_ID, "Categories": "Utility;"}.items():
            assert d.get(key) == value, f"{key}={d.get(key)!r} in {entry}"
        if shutil.which("desktop-file-validate"):
            subprocess.run(["desktop-file-validate", entry], check=True)

        for size in (32, 128, 256):
            icon = os.path.join(prefix, "share", "icons", "hicolor", f"{size}x{size}", "apps",
                                APP_ID + ".png")
            assert png_size(icon) == (size, size), f"{icon} is {png_size(icon)}"
    print("install layout ok")


if __name__ == "__main__":
    main()
