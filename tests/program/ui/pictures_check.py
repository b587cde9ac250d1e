#!/usr/bin/env python3
"""The pictures the program painted, read back with Pillow: sizes, straight alpha, the cards' opacity,
the icons' colours, the silhouettes and an avatar cut from a portrait.

    pictures_check.py <ui folder> <avatar file> <r,g,b of the portrait>
"""
import os
import sys

from PIL import Image

ui, avatar, want = sys.argv[1], sys.argv[2], tuple(int(v) for v in sys.argv[3].split(","))
failures = 0


def check(what, ok, detail=""):
    global failures
    print(("ok - " if ok else "FAIL - ") + what + ("" if ok else " " + str(detail)))
    failures += 0 if ok else 1


def load(name):
    img = Image.open(os.path.join(ui, name) if not os.path.isabs(name) else name)
    check(f"{name} is RGBA", img.mode == "RGBA", img.mode)
    return img.convert("RGBA")


icons = {"info": (59, 130, 246), "pin": (225, 29, 116), "heart": (229, 62, 107), "alert": (220, 38, 38),
         "people": (16, 163, 127), "car": (245, 158, 11), "clock": (139, 92, 246)}
for name, colour in icons.items():
    img = load(f"icon_{name}.png")
    check(f"icon_{name} is 64 x 64", img.size == (64, 64), img.size)
    check(f"icon_{name} has a transparent corner", img.getpixel((0, 0))[3] == 0)
    check(f"icon_{name} is its colour inside", img.getpixel((32, 56))[:3] == colour, img.getpixel((32, 56)))
    soft = [img.getpixel((x, y)) for y in range(64) for x in range(64)
            if 0 < img.getpixel((x, y))[3] < 255 and ((x + 0.5 - 32) ** 2 + (y + 0.5 - 32) ** 2) ** 0.5 > 29]
    check(f"icon_{name}'s soft rim is straight white", bool(soft) and all(min(p[:3]) >= 254 for p in soft), soft[:4])
info = load("icon_info.png")
check("the i's dot is white", info.getpixel((32, 19)) == (255, 255, 255, 255), info.getpixel((32, 19)))

sms = load("badge_sms.png")
check("the sms badge is green below the bubble", sms.getpixel((32, 55))[:3] == (45, 184, 90), sms.getpixel((32, 55)))
check("the bubble is white", sms.getpixel((32, 30)) == (255, 255, 255, 255))
money = load("icon_money.png")
check("the money badge is purple", money.getpixel((50, 20))[:3] == (108, 59, 217), money.getpixel((50, 20)))

for n, width in ((2, 192), (12, 1152)):
    card = load(f"card{n}.png")
    check(f"card{n} is {width} x 96", card.size == (width, 96), card.size)
    check(f"card{n} has opacity 205 inside", card.getpixel((width // 2, 48)) == (24, 24, 26, 205), card.getpixel((width // 2, 48)))
    check(f"card{n} has a clear corner", card.getpixel((0, 0))[3] == 0)
    soft = [card.getpixel((x, y)) for y in range(30) for x in range(30) if 0 < card.getpixel((x, y))[3] < 205]
    check(f"card{n}'s corner is soft", bool(soft) and all(p[:3] == (24, 24, 26) for p in soft), soft[:4])

male, female = load("avatar_m.png"), load("avatar_f.png")
check("silhouettes are 128 x 128", male.size == (128, 128) and female.size == (128, 128))
check("the male silhouette's background above the head", male.getpixel((64, 24))[:3] == (90, 96, 108), male.getpixel((64, 24)))
check("the female silhouette has hair there", female.getpixel((64, 24))[:3] == (201, 206, 214), female.getpixel((64, 24)))
check("the head is light", male.getpixel((64, 50))[:3] == (201, 206, 214))

face = load(avatar)
check("the avatar is 128 x 128", face.size == (128, 128), face.size)
check("the avatar's corner is clear", face.getpixel((0, 0))[3] == 0)
check("the avatar shows the portrait", face.getpixel((64, 64)) == want + (255,), face.getpixel((64, 64)))
sys.exit(1 if failures else 0)
