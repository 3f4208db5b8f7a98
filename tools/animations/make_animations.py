#!/usr/bin/python3
"""Draws the two mobility animations.

    make_animations.py <out-dir>

mobility-exercise.gif: 500 x 500, 49 frames, looping, about 14 s a loop. A seated figure tilts
its head slowly towards the right shoulder, holds, comes back to the centre, then does the same
to the left: the neck release of the first mobility step. Big flat shapes, so that it still
reads at the 8rem the page shows it at.

mobility-exerciseold.gif: 1152 x 648, 9 frames, the earlier wide version of the same movement.

Each frame is an SVG written here, rasterised by rsvg-convert; ImageMagick assembles the GIF.
"""
import math
import os
import subprocess
import sys
import tempfile

TEAL = "#0d9488"
TEAL_DARK = "#0f766e"
SKIN = "#fcd9b6"
BACKGROUND = "#f0fdfa"


def tilt_profile(i, frames):
    """Head angle in [-1, 1]: smooth swings with short holds at either side."""
    s = math.sin(2 * math.pi * i / frames)
    held = max(-1.0, min(1.0, 1.5 * s))
    return math.copysign(abs(held) ** 1.5, held)  # eases in and out of the hold


def figure(cx, base_y, scale, angle_deg):
    """A bust: shoulders, neck and a head that turns about the base of the neck."""
    k = scale
    neck_y = base_y - 150 * k
    head_cy = neck_y - 70 * k
    arrow = ""
    if abs(angle_deg) > 4:
        # a curved arrow beside the head shows which way the stretch goes
        side = 1 if angle_deg > 0 else -1
        r = 120 * k
        a0, a1 = math.radians(-100), math.radians(-100 + side * 40)
        x0, y0 = cx + r * math.cos(a0), head_cy + r * math.sin(a0)
        x1, y1 = cx + r * math.cos(a1), head_cy + r * math.sin(a1)
        sweep = 1 if side > 0 else 0
        arrow = (f'<path d="M{x0:.1f} {y0:.1f} A{r:.1f} {r:.1f} 0 0 {sweep} {x1:.1f} {y1:.1f}" '
                 f'fill="none" stroke="{TEAL}" stroke-width="{9 * k:.1f}" stroke-linecap="round" '
                 f'opacity="{min(1.0, abs(angle_deg) / 20):.2f}"/>'
                 f'<circle cx="{x1:.1f}" cy="{y1:.1f}" r="{11 * k:.1f}" fill="{TEAL}" '
                 f'opacity="{min(1.0, abs(angle_deg) / 20):.2f}"/>')
    return f"""
  <path d="M{cx - 170 * k:.1f} {base_y:.1f}
           C{cx - 170 * k:.1f} {base_y - 110 * k:.1f} {cx - 120 * k:.1f} {base_y - 130 * k:.1f}
            {cx - 40 * k:.1f} {base_y - 140 * k:.1f}
           L{cx + 40 * k:.1f} {base_y - 140 * k:.1f}
           C{cx + 120 * k:.1f} {base_y - 130 * k:.1f} {cx + 170 * k:.1f} {base_y - 110 * k:.1f}
            {cx + 170 * k:.1f} {base_y:.1f} Z" fill="{TEAL}"/>
  <g transform="rotate({angle_deg:.2f} {cx:.1f} {base_y - 140 * k:.1f})">
    <rect x="{cx - 24 * k:.1f}" y="{neck_y - 20 * k:.1f}" width="{48 * k:.1f}"
          height="{40 * k:.1f}" rx="{12 * k:.1f}" fill="{SKIN}"/>
    <circle cx="{cx:.1f}" cy="{head_cy:.1f}" r="{72 * k:.1f}" fill="{SKIN}"
            stroke="{TEAL_DARK}" stroke-width="{6 * k:.1f}"/>
    <path d="M{cx - 70 * k:.1f} {head_cy - 14 * k:.1f}
             Q{cx:.1f} {head_cy - 110 * k:.1f} {cx + 70 * k:.1f} {head_cy - 14 * k:.1f}
             Q{cx:.1f} {head_cy - 60 * k:.1f} {cx - 70 * k:.1f} {head_cy - 14 * k:.1f} Z"
          fill="{TEAL_DARK}"/>
    <circle cx="{cx - 26 * k:.1f}" cy="{head_cy + 4 * k:.1f}" r="{8 * k:.1f}" fill="#134e4a"/>
    <circle cx="{cx + 26 * k:.1f}" cy="{head_cy + 4 * k:.1f}" r="{8 * k:.1f}" fill="#134e4a"/>
    <path d="M{cx - 22 * k:.1f} {head_cy + 32 * k:.1f} Q{cx:.1f} {head_cy + 48 * k:.1f}
             {cx + 22 * k:.1f} {head_cy + 32 * k:.1f}" fill="none" stroke="#134e4a"
          stroke-width="{6 * k:.1f}" stroke-linecap="round"/>
  </g>
  {arrow}"""


def frame_svg(width, height, angle_deg, backdrop=""):
    scale = min(width, height) / 500
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
            f'viewBox="0 0 {width} {height}">'
            f'<rect width="{width}" height="{height}" fill="{BACKGROUND}"/>{backdrop}'
            f'{figure(width / 2, height - 40 * scale, scale * 1.1, angle_deg)}</svg>')


def wide_backdrop(width, height):
    # the older version: a desk edge and a screen beside the figure
    return (f'<rect x="0" y="{height * 0.82:.0f}" width="{width}" height="{height * 0.18:.0f}" '
            f'fill="#ccfbf1"/>'
            f'<rect x="{width * 0.72:.0f}" y="{height * 0.35:.0f}" width="{width * 0.2:.0f}" '
            f'height="{height * 0.3:.0f}" rx="12" fill="#99f6e4" stroke="{TEAL}" stroke-width="8"/>')


def animate(out, width, height, frames, delay_cs, max_angle, backdrop=""):
    with tempfile.TemporaryDirectory() as tmp:
        pngs = []
        for i in range(frames):
            angle = max_angle * tilt_profile(i, frames)
            svg = os.path.join(tmp, f"{i:03}.svg")
            png = os.path.join(tmp, f"{i:03}.png")
            with open(svg, "w", encoding="utf-8") as f:
                f.write(frame_svg(width, height, angle, backdrop))
            subprocess.run(["rsvg-convert", "--output", png, svg], check=True)
            pngs.append(png)
        # 64 colours without dithering: flat artwork needs no more, and full quantising or frame
        # optimising takes ImageMagick many seconds for a file this small.
        subprocess.run(["convert", "-delay", str(delay_cs), "-loop", "0", *pngs, "+dither",
                        "-colors", "64", out], check=True)


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    animate(os.path.join(out, "mobility-exercise.gif"), 500, 500, 49, 29, 28)
    animate(os.path.join(out, "mobility-exerciseold.gif"), 1152, 648, 9, 60, 24,
            wide_backdrop(1152, 648))


if __name__ == "__main__":
    main()
