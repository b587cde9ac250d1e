#!/usr/bin/env python3
# The reference of the seeded belongings and of the game-weapon-name pattern, computed here in Python
# (FNV-1a by hand, the pattern with the regex module, whose \pL and \pN are letters and digits of any
# script) and written as the fixture the C++ tests read.
#   belongings_reference.py <fixture.json>            write the fixture
#   belongings_reference.py --check <fixture.json>    fail when the fixture differs from this reference
import json, sys
import regex

POOL = ["phone", "wallet", "keys", "sunglasses", "pack of cigarettes", "lighter", "vape pen", "chewing gum",
        "earbuds", "bottle of water", "energy drink", "lottery ticket", "bus pass", "lip balm", "pocket knife",
        "crumpled receipt", "club flyer", "hand sanitizer", "protein bar", "loose change", "baseball cap",
        "gold chain", "sunscreen", "car keys", "rosary", "bag of chips", "tablet", "dog leash", "parking ticket",
        "coupon book"]


def fnv32(data):
    h = 0x811C9DC5
    for b in data:
        h ^= b
        h = (h * 0x01000193) & 0xFFFFFFFF
    return h


def seeded(key, salt):
    return fnv32((key + salt).encode())


def fnv64(data):
    h = 0xCBF29CE484222325
    for b in data:
        h ^= b
        h = (h * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return h


def id_roll(id_, salt):
    return (fnv64((salt + "|" + id_).encode()) % 1000000) / 1000000.0


def starting_items(key, police):
    if police:
        return ["police radio", "handcuffs", "badge"]
    target = 3 + seeded(key, "items") % 3
    out = []
    j = 0
    while len(out) < target and j < 20:
        item = POOL[seeded(key, "item" + str(j)) % 30]
        if item not in out:
            out.append(item)
        j += 1
    return out


def pocket_cash_for(id_, wealth):
    low, high = {"none": (0, 18), "low": (3, 90), "high": (60, 1400)}.get(wealth, (12, 320))
    r, r2 = id_roll(id_, "cash"), id_roll(id_, "cash2")
    if r2 < 0.12 and wealth != "none":
        return int(9 * r)
    return int(low + (high - low) * r * r)


def drunk_start(id_, hour, words):
    if hour in (22, 23, 0, 1, 2, 3):
        chance = 0.30
    elif 18 <= hour <= 21:
        chance = 0.14
    elif 4 <= hour <= 10:
        chance = 0.03
    else:
        chance = 0.06
    words = words.lower()
    party = ["party", "partier", "drinker", "alcohol", "bartender", "bouncer", "club", "dj", "reckless", "hedonist",
             "spring break", "tourist", "wild"]
    if any(w in words for w in party):
        chance += 0.15
    if any(w in words for w in ["sober", "recovering", "religious"]):
        chance = 0.01
    chance = min(chance, 0.6)
    if id_roll(id_, "drunk") >= chance:
        return 0
    r = id_roll(id_, "drunk2")
    return int(8 + 62 * r * r)


def weapon_pattern(names):
    kept = []
    for n in names:
        n = n.strip().lower()
        if len(n) > 3 and n not in ("unarmed", "desarmado") and n not in kept:
            kept.append(n)
    if not kept:
        return None
    return regex.compile(r"(?i)(^|[^\pL\pN])(" + "|".join(regex.escape(n) for n in kept) + r")($|[^\pL\pN])")


NAMES = ["Pistol", "Combat MG", "Micro SMG", "Bat", "Unarmed", "Pistol .50", "Heavy Sniper Mk II", "Stun Gun",
         "Ελληνικό", "Пистолет", "Knuckle"]
TEXTS = ["take my pistol", "PISTOL", "pistols", "my pistol.", "the combat mg now", "combatmg", "x pistol .50 y",
         "a bat", "unarmed guy", "épistol", "pistolé", "é pistol é", "٣pistol", "pistol٣", "日本pistol", "pistol日本",
         "ΕΛΛΗΝΙΚΌ", "мой пистолет!", "пистолеты", "heavy sniper mk ii", "knuckles", "knuckle-duster",
         "_pistol_", "pistol_", "piſtol", "stun gun!", "", "micro smg?", "pistol\u00b2", "\u00aapistol", "ελληνικό", "\u212anuckle"]


def build():
    people = []
    for i in range(24):
        key = "cv-%04d" % i if i % 2 else "BBBB%028d" % i
        row = {"key": key, "items": starting_items(key, False), "id_roll_cash": id_roll(key, "cash"),
               "cash": {w: pocket_cash_for(key, w) for w in ["none", "low", "mid", "high", "other"]}}
        people.append(row)
    drunk = []
    for i in range(40):
        id_ = "%032X" % (i * 7919 + 13)
        for hour, words in [(15, "accountant"), (23, "bartender wild"), (12, "accountant"), (2, "sober bartender"),
                            (19, "dj"), (7, "clerk")]:
            drunk.append({"id": id_, "hour": hour, "words": words, "level": drunk_start(id_, hour, words)})
    pattern = weapon_pattern(NAMES)
    weapons = [{"text": t, "match": bool(pattern.search(t))} for t in TEXTS]
    return {"people": people, "drunk": drunk, "weapon_names": NAMES, "weapon_texts": weapons,
            "police": starting_items("cv-0001", True)}


if __name__ == "__main__":
    if sys.argv[1] == "--check":
        with open(sys.argv[2], encoding="utf-8") as f:
            stored = json.load(f)
        if stored != build():
            sys.exit("the fixture differs from the Python reference: run belongings_reference.py <fixture> again")
        print("fixture matches the reference")
    else:
        with open(sys.argv[1], "w", encoding="utf-8") as f:
            json.dump(build(), f, indent=1, ensure_ascii=False)
            f.write("\n")
