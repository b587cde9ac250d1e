#!/usr/bin/env python3
"""overlay-render's PNGs read back with Pillow: the premultiplied blend in integers, roleplay pink except
for dark text, a lone star dropped, U+0002 keeping stars, one anchor entry per key, the faded shadow's
alpha, and a picture's aspect kept at height 0.

    overlay_render_check.py <overlay-render>
"""
import json
import os
import subprocess
import sys
import tempfile

from PIL import Image

tool = sys.argv[1]
work = tempfile.mkdtemp(prefix="overlay-render-")
failures = 0
passes = 0
PINK = (247, 178, 210)


def check(what, ok, detail=""):
    global failures, passes
    if ok:
        passes += 1
        print(f"ok - {what}")
    else:
        failures += 1
        print(f"FAIL - {what} {detail}")


def render(name, frame, width=400, height=300, anchors=None, premultiplied=False):
    frame_file = os.path.join(work, name + ".frame")
    with open(frame_file, "w", encoding="utf-8") as f:
        f.write(frame)
    out = os.path.join(work, name + ".png")
    command = [tool, "--width", str(width), "--height", str(height)]
    if anchors is not None:
        anchors_file = os.path.join(work, name + ".anch")
        with open(anchors_file, "w") as f:
            json.dump({"t": "anch", "a": anchors}, f)
        command += ["--anchors", anchors_file]
    if premultiplied:
        command.append("--premultiplied")
    subprocess.run(command + [frame_file, out], check=True)
    return Image.open(out).convert("RGBA")


def pixels(image, box=None):
    region = image.crop(box) if box else image
    return list(region.getdata())


def ink_box(image):
    return image.getchannel("A").getbbox()


# Red at alpha 128 over nothing, then blue at 128 over the left half: f = 128, inv = 127, every product
# divided by 255 on its own.
blend = render("blend", "R\t0\t0\t1\t1\tFF000080\nR\t0\t0\t0.5\t1\t0000FF80\n", 100, 10, premultiplied=True)
check("one layer: A 128, R 255 * 128 / 255", blend.getpixel((75, 5)) == (128, 0, 0, 128), blend.getpixel((75, 5)))
check("two layers: A 128 + 128 * 127 / 255, R 128 * 127 / 255, B 255 * 128 / 255",
      blend.getpixel((25, 5)) == (63, 0, 128, 191), blend.getpixel((25, 5)))

text = render("roleplay", "T\t0.05\t0.1\t0.1\tFFFFFFFF\t0\t*waves* hi\nT\t0.05\t0.6\t0.1\t000000A8\t0\t*waves*\n")
light = pixels(text, (0, 0, 400, 150))
dark = pixels(text, (0, 150, 400, 300))
check("roleplay in white text is drawn pink", any(p == PINK + (255,) for p in light))
check("the rest of the white text stays white", any(p == (255, 255, 255, 255) for p in light))
check("roleplay in the shadow colour stays black", all(p[:3] == (0, 0, 0) for p in dark if p[3] > 0)
      and max(p[3] for p in dark) == 168)

lone = render("lone", "T\t0.05\t0.1\t0.1\tFFFFFFFF\t0\ta*b\n")
plain = render("plain", "T\t0.05\t0.1\t0.1\tFFFFFFFF\t0\tab\n")
check("a*b is drawn as ab", lone.tobytes() == plain.tobytes())

kept = render("kept", "T\t0.05\t0.1\t0.1\tFFFFFFFF\t0\t\x02*x*\n")
spent = render("spent", "T\t0.05\t0.1\t0.1\tFFFFFFFF\t0\t*x*\n")
check("U+0002 keeps the stars as characters", ink_box(kept)[2] - ink_box(kept)[0] > ink_box(spent)[2] - ink_box(spent)[0])
check("U+0002 leaves no roleplay pink", not any(p[:3] == PINK for p in pixels(kept)) and any(p[:3] == PINK for p in pixels(spent)))

anchored = render(
    "anchors",
    "A\tK1\t1.150\t0.0000\t0.0500\tFFFFFFFF\tAA\nA\tK1\t1.150\t0.1000\t0.0500\tFFFFFFFF\tBB\n"
    "A\tK2\t1.150\t0.0000\t0.0500\tFFFFFFFF\tCC\n",
    anchors=[[1, 0.25, 0.3, 1], [1, 0.75, 0.3, 1]])
left_upper = ink_box(anchored.crop((0, 80, 200, 110)))
left_lower = ink_box(anchored.crop((0, 110, 200, 140)))
right_upper = ink_box(anchored.crop((200, 80, 400, 110)))
right_lower = ink_box(anchored.crop((200, 110, 400, 140)))
check("both lines of the first key use the first entry", left_upper is not None and left_lower is not None)
check("the second key uses the second entry", right_upper is not None and right_lower is None)
check("each key's text is centred on its point",
      abs((left_upper[0] + left_upper[2]) / 2 - 100) <= 4 and abs(200 + (right_upper[0] + right_upper[2]) / 2 - 300) <= 4,
      (left_upper, right_upper))

faded = render("faded", "A\tK1\t1.150\t0.0000\t0.0800\tFFFFFF00\tWW\n", anchors=[[1, 0.5, 0.5, 0.5]], premultiplied=True)
alphas = [p[3] for p in pixels(faded)]
check("fade 0.5 gives the shadow alpha 88", max(alphas) == 88 and alphas.count(88) > 20, max(alphas))

picture = os.path.join(work, "wide.png")
Image.new("RGBA", (40, 20), (10, 200, 30, 255)).save(picture)
shown = render("picture", f"I\t0.1000\t0.1000\t0.2500\t0.0000\tFF\t{picture}\n")
box = ink_box(shown)
check("height 0 keeps the picture's aspect at width w", box == (40, 30, 140, 80), box)
check("the picture's colours come through", shown.getpixel((60, 40)) == (10, 200, 30, 255), shown.getpixel((60, 40)))

print(f"{passes} passed, {failures} failed")
sys.exit(1 if failures else 0)
