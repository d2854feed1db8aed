#!/usr/bin/env python3
"""Checks a screenshot of poseview's window (a binary PPM).

  check_canvas.py WINDOW.ppm SCENE   the canvas is black with a green dot at every joint the scene
                                     puts there (its last frame, user 1), and nowhere else
  check_canvas.py WINDOW.ppm --empty the canvas shows the control's own content: no black, no green

Exit status 0 when the picture is as expected; otherwise the reasons go to standard error.
"""
import sys

GREEN = (119, 255, 0)
BLACK = (0, 0, 0)
# The joints a frame carries, in slot order (OpenNI's joint numbers): waist, torso, neck, head, the
# arm of OpenNI's right side, of its left side, the leg of its right side, of its left side.
SLOTS = [4, 3, 2, 1, 12, 13, 14, 15, 6, 7, 8, 9, 21, 22, 23, 24, 17, 18, 19, 20]


def read_ppm(path):
    data = open(path, "rb").read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    assert fields[0] == b"P6" and fields[3] == b"255", "expected an 8-bit binary PPM"
    w, h = int(fields[1]), int(fields[2])
    pixels = data[pos + 1:]
    return w, h, lambda x, y: tuple(pixels[(y * w + x) * 3:(y * w + x) * 3 + 3])


def scene_joints(path):
    """Joint number -> (x, y) in mm of user 1 in the scene's last frame."""
    words = []
    for line in open(path):
        words += line.split("#")[0].split()
    last = None
    for i, word in enumerate(words):
        if word == "user" and words[i + 1] == "1":
            last = [float(v) for v in words[i + 2:i + 2 + 72]]
    return {j + 1: (last[3 * j], last[3 * j + 1]) for j in range(24)}


def canvas_box(w, h, pixel):
    """The canvas: the rows and columns that are mostly black."""
    rows = [y for y in range(h) if sum(pixel(x, y) == BLACK for x in range(w)) > w // 3]
    cols = [x for x in range(w) if sum(pixel(x, y) == BLACK for y in range(h)) > h // 3]
    if not rows or not cols:
        return None
    return min(cols), min(rows), max(cols) + 1, max(rows) + 1


def main():
    w, h, pixel = read_ppm(sys.argv[1])
    problems = []
    if sys.argv[2] == "--empty":
        greens = sum(pixel(x, y) == GREEN for y in range(h) for x in range(w))
        if canvas_box(w, h, pixel) is not None:
            problems.append("the canvas is painted black")
        if greens:
            problems.append(f"{greens} green pixels")
    else:
        box = canvas_box(w, h, pixel)
        if box is None:
            problems.append("no black canvas")
        else:
            left, top, right, bottom = box
            cw, ch = right - left, bottom - top
            joints = scene_joints(sys.argv[2])
            dots = []
            for slot in SLOTS:
                x_mm, y_mm = joints[slot]
                # Mirrored and in metres from the library, y turned downwards by the viewer.
                x, y = -x_mm / 1000.0, -y_mm / 1000.0
                dots.append((left + x * cw * 0.8 / 2.2 + cw * 0.5, top + y * ch * 0.8 / 1.6 + ch * 0.5))
            # Every joint shows as green within a couple of pixels of where it belongs ...
            for i, (dx, dy) in enumerate(dots):
                near = [(x, y) for x in range(int(dx) - 3, int(dx) + 4) for y in range(int(dy) - 3, int(dy) + 4)
                        if 0 <= x < w and 0 <= y < h and pixel(x, y) == GREEN]
                if not near:
                    problems.append(f"no green dot for slot {i} near ({dx:.1f}, {dy:.1f})")
            # ... and nothing else on the canvas is anything but black.
            stray = 0
            for y in range(top + 1, bottom - 1):
                for x in range(left + 1, right - 1):
                    p = pixel(x, y)
                    if p == BLACK:
                        continue
                    if p == GREEN and any(abs(x - dx) <= 7 and abs(y - dy) <= 7 for dx, dy in dots):
                        continue
                    stray += 1
            if stray:
                problems.append(f"{stray} canvas pixels neither black nor part of a joint's dot")
    for p in problems:
        print("check_canvas: " + p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
