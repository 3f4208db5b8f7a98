#!/usr/bin/python3
"""Makes every icon file from the one SVG artwork.

    make_icons.py <artwork.svg> <out-dir>

Writes 32x32.png, 48x48.png, 128x128.png, 128x128@2x.png, icon.icns, icon.ico, tray.png (32 x 32, 8-bit
RGBA, not interlaced, sRGB) and window_icon.rgba (the same 32 x 32 pixels, raw, 4,096 bytes).
Rasterising is rsvg-convert's; the ICO is ImageMagick's; the tray PNG and the ICNS container are
written here so their chunks are exactly the ones wanted.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib


def run(*args):
    subprocess.run(args, check=True)


def rasterise(svg, size, out):
    run("rsvg-convert", "--width", str(size), "--height", str(size), "--format", "png",
        "--output", out, svg)


def raw_rgba(png, size):
    data = subprocess.run(["convert", png, "-depth", "8", "rgba:-"], check=True,
                          stdout=subprocess.PIPE).stdout
    if len(data) != size * size * 4:
        raise SystemExit(f"make_icons: {png} gave {len(data)} bytes of RGBA")
    return data


def chunk(kind, body):
    return (struct.pack(">I", len(body)) + kind + body +
            struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))


def rgba_png(pixels, width, height):
    rows = b"".join(b"\0" + pixels[y * width * 4:(y + 1) * width * 4] for y in range(height))
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"sRGB", b"\0") +  # perceptual rendering intent
            chunk(b"IDAT", zlib.compress(rows, 9)) +
            chunk(b"IEND", b""))


# ICNS element types that hold PNG data, by pixel size.
ICNS_TYPES = [(b"icp4", 16), (b"icp5", 32), (b"ic11", 32), (b"ic12", 64), (b"ic07", 128),
              (b"ic13", 256), (b"ic08", 256), (b"ic09", 512), (b"ic14", 512)]


def icns(pngs):
    body = b"".join(kind + struct.pack(">I", 8 + len(pngs[size])) + pngs[size]
                    for kind, size in ICNS_TYPES)
    return b"icns" + struct.pack(">I", 8 + len(body)) + body


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    svg, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        sizes = sorted({16, 24, 32, 48, 64, 128, 256, 512})
        files = {}
        for size in sizes:
            files[size] = os.path.join(tmp, f"{size}.png")
            rasterise(svg, size, files[size])
        pngs = {size: open(path, "rb").read() for size, path in files.items()}

        shutil.copyfile(files[32], os.path.join(out, "32x32.png"))
        shutil.copyfile(files[48], os.path.join(out, "48x48.png"))
        shutil.copyfile(files[128], os.path.join(out, "128x128.png"))
        shutil.copyfile(files[256], os.path.join(out, "128x128@2x.png"))
        with open(os.path.join(out, "icon.icns"), "wb") as f:
            f.write(icns(pngs))
        run("convert", *(files[s] for s in (16, 24, 32, 48, 64, 256)),
            os.path.join(out, "icon.ico"))

        pixels = raw_rgba(files[32], 32)
        with open(os.path.join(out, "window_icon.rgba"), "wb") as f:
            f.write(pixels)
        with open(os.path.join(out, "tray.png"), "wb") as f:
            f.write(rgba_png(pixels, 32, 32))


if __name__ == "__main__":
    main()
