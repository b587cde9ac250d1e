#!/usr/bin/env python3
"""Sunbelt Almanac: a companion pack for Corvane that keeps the street's memory of the player.

It talks to Corvane only through the public mod API (standard library only): it registers itself and
six value template functions, follows the event stream, keeps a city tension, a reputation, rumours,
rivals, promises and moods, and answers what happens with rumours, news, notices and texts.

    python3 sunbelt_almanac.py --corvane-dir <Corvane folder> [--api-url http://127.0.0.1:8080/api/v1]
"""
import argparse
import datetime
import difflib
import json
import os
import random
import sys
import tempfile
import time
import urllib.error
import urllib.request

NAME = "SunbeltAlmanac"
VERSION = "2.0.0"
STATE_FILE = "sunbelt_almanac_state.json"
LOG_FILE = "sunbelt_almanac.log"
STREAM_TIMEOUT = 65
RECONNECT_WAIT = 5

TEMPLATES = {
    "street_rumors": "the latest rumours on the street about the player, newest first",
    "street_reputation": "how the locals, the police, the street and the nightlife see the player",
    "active_nemeses": "the people who hold a grudge against the player, with their tier",
    "active_obligations": "what the player promised lately and to whom",
    "npc_mood_history": "how the people the player dealt with feel about them",
    "player_voice_tone": "how the player sounded lately (calm, tense, angry, friendly)",
}

PLACE_PHRASES = ("take me to", "set a waypoint to", "set a waypoint for", "waypoint to", "directions to",
                 "head to", "drive to", "navigate to")
PROMISE_PHRASES = ("i owe you", "i promise", "meet me at", "i'll pay you back", "i swear i'll")
ANGRY_WORDS = ("shut up", "kill", "idiot", "damn", "hell", "get lost", "back off", "screw")
FRIENDLY_WORDS = ("thanks", "thank you", "please", "friend", "love", "sorry", "nice", "buddy")


def now():
    return time.monotonic()


def clamp(value, low, high):
    return max(low, min(high, value))


class Log:
    def __init__(self, folder):
        self.path = os.path.join(folder, LOG_FILE)

    def __call__(self, text):
        line = "%s %s" % (datetime.datetime.now().strftime("%Y-%m-%d %H:%M:%S"), text)
        print(line, flush=True)
        try:
            with open(self.path, "a", encoding="utf-8") as out:
                out.write(line + "\n")
        except OSError:
            pass


def single_instance():
    """Holds the once-per-computer lock for the life of the process; None when another copy holds it."""
    if os.name == "nt":
        import ctypes
        kernel = ctypes.WinDLL("kernel32", use_last_error=True)
        kernel.CreateMutexW.restype = ctypes.c_void_p
        handle = kernel.CreateMutexW(None, False, "Local\\SunbeltAlmanac")
        if not handle or ctypes.get_last_error() == 183:  # ERROR_ALREADY_EXISTS
            return None
        return handle
    import fcntl
    folder = os.environ.get("CORVANE_RUNTIME_DIR") or (
        os.path.join(os.environ["XDG_RUNTIME_DIR"], "corvane") if os.environ.get("XDG_RUNTIME_DIR")
        else tempfile.gettempdir())
    os.makedirs(folder, exist_ok=True)
    handle = open(os.path.join(folder, "sunbelt_almanac.lock"), "a+")
    try:
        fcntl.flock(handle, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except OSError:
        handle.close()
        return None
    return handle


class Api:
    def __init__(self, base):
        self.base = base.rstrip("/")
        # The mod API is on this computer: a proxy from the environment must never see its traffic.
        self.opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))

    def call(self, method, path, body=None, timeout=10):
        data = None if body is None else json.dumps(body).encode("utf-8")
        request = urllib.request.Request(self.base + path, data=data, method=method)
        request.add_header("X-Corvane-Mod", NAME)
        if data is not None:
            request.add_header("Content-Type", "application/json")
        try:
            with self.opener.open(request, timeout=timeout) as answer:
                text = answer.read().decode("utf-8", "replace")
                return json.loads(text) if text.strip() else {}
        except (urllib.error.URLError, OSError, ValueError):
            return None

    def stream(self):
        request = urllib.request.Request(self.base + "/events/stream")
        request.add_header("X-Corvane-Mod", NAME)
        return self.opener.open(request, timeout=STREAM_TIMEOUT)


def read_places(folder):
    places = []
    try:
        with open(os.path.join(folder, "locations.txt"), encoding="utf-8", errors="replace") as text:
            for line in text:
                line = line.strip()
                if not line or line.startswith("#"):
                    continue
                fields = [f.strip() for f in line.split("|")]
                if len(fields) < 9:
                    continue
                try:
                    x, y = float(fields[1]), float(fields[2])
                    z = float(fields[3]) if fields[3] else 0.0
                except ValueError:
                    continue
                name = fields[8].strip('"')
                if name:
                    places.append((name, x, y, z))
    except OSError:
        pass
    return places


def mood_label(score):
    if score <= -60:
        return "hostile"
    if score <= -20:
        return "wary"
    if score < 20:
        return "neutral"
    if score < 60:
        return "friendly"
    return "loyal"


def rival_tier(score):
    if score >= 50:
        return "Arch-Nemesis"
    if score >= 25:
        return "Blood Feud"
    return "Rival"


def text_tone(text):
    low = text.lower()
    if any(w in low for w in ANGRY_WORDS) or text.count("!") >= 2 or (text.isupper() and len(text) > 6):
        return "angry"
    if any(w in low for w in FRIENDLY_WORDS):
        return "friendly"
    if "?" in text and len(text) < 40:
        return "tense" if any(w in low for w in ("where", "who", "why")) else "calm"
    return "calm"


def voice_level(loudness):
    """How loud the player spoke, from the loudness (dB below full scale) of each 250 ms piece of the
    recording at 8 kHz: the loudest quarter of the pieces that hold speech, so pauses do not hide a shout."""
    pieces = sorted((float(v) for v in loudness or [] if isinstance(v, (int, float)) and v > -60), reverse=True)
    if not pieces:
        return None
    top = pieces[:max(1, len(pieces) // 4)]
    level = sum(top) / len(top)
    if level >= -10:
        return "shouting"
    if level >= -18:
        return "raised"
    if level <= -35:
        return "quiet"
    return "normal"


def spoken_tone(text, loudness):
    tone = text_tone(text)
    level = voice_level(loudness)
    # A shout is angry whatever the words, a raised voice makes calm words tense, and hard words said
    # under the breath are tense rather than angry. A typed line has no loudness: its words decide.
    if level == "shouting":
        return "angry"
    if level == "raised" and tone == "calm":
        return "tense"
    if level == "quiet" and tone == "angry":
        return "tense"
    return tone


class Almanac:
    def __init__(self, folder, api, log):
        self.folder = folder
        self.api = api
        self.log = log
        self.places = read_places(folder)
        self.tension = 15.0
        self.mood = "cruise"
        self.reputation = {"locals": 0, "police_heat": 0, "street_cred": 0, "nightlife": 0}
        self.rumors = []
        self.rivals = {}
        self.promises = []
        self.moods = {}
        self.tone = "calm"
        self.last = {}
        self.last_decay = now()
        self.last_director = now()
        self.load()

    # State.
    def state_path(self):
        return os.path.join(self.folder, STATE_FILE)

    def load(self):
        try:
            with open(self.state_path(), encoding="utf-8") as text:
                saved = json.load(text)
        except (OSError, ValueError):
            return
        self.tension = float(saved.get("tension", self.tension))
        self.reputation.update(saved.get("reputation", {}))
        self.rumors = list(saved.get("rumors", []))[-10:]
        self.rivals = dict(saved.get("rivals", {}))
        self.promises = list(saved.get("promises", []))[-6:]
        self.moods = dict(saved.get("moods", {}))

    def save(self):
        state = {"tension": round(self.tension, 1), "reputation": self.reputation, "rumors": self.rumors,
                 "rivals": self.rivals, "promises": self.promises, "moods": self.moods}
        try:
            temporary = self.state_path() + ".tmp"
            with open(temporary, "w", encoding="utf-8") as out:
                json.dump(state, out, indent=1)
            os.replace(temporary, self.state_path())
        except OSError as error:
            self.log("can't save the state: %s" % error)

    def values(self):
        return {
            "street_rumors": list(reversed(self.rumors)),
            "street_reputation": dict(self.reputation),
            "active_nemeses": [{"name": r["name"], "score": r["score"], "tier": rival_tier(r["score"])}
                               for r in sorted(self.rivals.values(), key=lambda r: -r["score"])],
            "active_obligations": list(self.promises),
            "npc_mood_history": {k: {"score": v, "label": mood_label(v)} for k, v in self.moods.items()},
            "player_voice_tone": self.tone,
        }

    def changed(self):
        for name, value in self.values().items():
            self.api.call("POST", "/decorators/%s/value" % name, {"value": value})
        self.save()

    # Registration.
    def register(self):
        answer = self.api.call("POST", "/mods/register", {
            "name": NAME, "version": VERSION, "author": "local",
            "description": "The street remembers: rumours, reputation, rivals and promises around the player."})
        if answer is None:
            return False
        values = self.values()
        for name, description in TEMPLATES.items():
            self.api.call("POST", "/decorators", {"name": name, "category": NAME, "description": description,
                                                  "mode": "value", "value": values[name], "mod": NAME})
        self.log("registered with Corvane at %s" % self.api.base)
        return True

    # Helpers.
    def ready(self, key, seconds):
        if key in self.last and now() - self.last[key] < seconds:
            return False
        self.last[key] = now()
        return True

    def rumor(self, text):
        self.rumors.append(text)
        self.rumors = self.rumors[-10:]

    def raise_tension(self, amount):
        self.tension = clamp(self.tension + amount, 0, 100)
        if self.tension >= 50 and self.mood == "cruise":
            self.mood = "tense"

    def short_lived(self, kind, text, seconds, data=None):
        self.api.call("POST", "/events/short-lived", {"eventType": kind, "description": text, "importance": 3,
                                                      "ttlMs": seconds * 1000, "data": data or {}})

    def news(self, text):
        if self.ready("news", 240):
            self.api.call("POST", "/notify", {"text": text})
            self.short_lived("street_news", text, 420)

    def person_name(self, event, key):
        data = event.get("data") or {}
        return event.get(key + "_name") or data.get(key + "_name") or event.get(key) or "someone"

    # Events.
    def on_event(self, event):
        kind = event.get("type", "")
        data = event.get("data") or {}
        handler = {
            "dialogue_player": self.on_player_line, "district_change": self.on_district,
            "wanted_level_changed": self.on_wanted, "wanted_lost": self.on_wanted_lost,
            "explosion": self.on_explosion, "fight": self.on_violence, "assault": self.on_violence,
            "robbery": self.on_violence, "item_given": self.on_gift, "meeting_planned": self.on_meeting,
            "car_resprayed": self.on_respray,
        }.get(kind)
        if handler is None:
            return
        handler(event, data)
        self.changed()

    def on_player_line(self, event, data):
        line = str(data.get("dialogue") or event.get("text") or "")
        self.tone = spoken_tone(line, data.get("loudness"))
        low = line.lower()
        for phrase in PLACE_PHRASES:
            at = low.find(phrase)
            if at >= 0:
                self.place_request(line[at + len(phrase):].strip(" .!?,"))
                break
        if any(p in low for p in PROMISE_PHRASES):
            self.promise(data.get("listener") or "someone", line)

    def place_request(self, wanted):
        if not wanted or not self.places:
            return
        best, score = None, 0.0
        for place in self.places:
            s = difflib.SequenceMatcher(None, wanted.lower(), place[0].lower()).ratio()
            if s > score:
                best, score = place, s
        if best is None or score < 0.72:
            return
        self.api.call("POST", "/waypoint", {"x": best[1], "y": best[2], "z": best[3]})
        self.api.call("POST", "/notify", {"text": "Waypoint set: %s" % best[0]})

    def promise(self, who, line):
        self.promises.append({"to": who, "what": line[:160], "when": datetime.datetime.now().isoformat(timespec="seconds")})
        self.promises = self.promises[-6:]

    def on_district(self, event, data):
        if not self.ready("district", 180):
            return
        place = data.get("to") or "the neighbourhood"
        heat = self.reputation["police_heat"]
        if heat >= 40:
            text = "Word in %s is the cops are still looking for someone who matches the player." % place
        elif self.reputation["street_cred"] >= 40:
            text = "People in %s say the player is someone you don't cross." % place
        else:
            text = random.choice(["Someone in %s swears they saw the player around here before.",
                                  "The corner boys in %s are talking about a new face in town.",
                                  "A rumour goes round %s: the player owes somebody money."]) % place
        self.rumor(text)
        self.short_lived("street_rumor", text, 300, {"district": place})

    def on_wanted(self, event, data):
        stars = int(data.get("stars") or 0)
        if stars < 2:
            return
        self.raise_tension(18 * stars)
        self.reputation["police_heat"] = clamp(self.reputation["police_heat"] + 10 * stars, 0, 100)
        self.reputation["street_cred"] = clamp(self.reputation["street_cred"] + 3, 0, 100)
        self.rumor("The police are after the player with %d stars." % stars)
        self.news("Breaking: police pursuit with %d stars in progress." % stars)

    def on_wanted_lost(self, event, data):
        stars = int(data.get("stars") or 0)
        self.mood = "recovery"
        self.tension *= 0.45
        self.reputation["street_cred"] = clamp(self.reputation["street_cred"] + 2 * stars, 0, 100)
        if stars >= 3 and self.ready("narrate", 600):
            self.api.call("POST", "/events/mod", {"event_name": "Corvane_Narrate", "sender_name": NAME,
                                                  "str_arg": "The sirens fade. Somewhere a scanner crackles: "
                                                             "suspect lost after a %d-star chase." % stars})

    def on_explosion(self, event, data):
        self.raise_tension(28)
        self.reputation["locals"] = clamp(self.reputation["locals"] - 5, -100, 100)
        self.news("Explosion reported: residents told to stay away from the area.")

    def on_violence(self, event, data):
        self.raise_tension(16)
        self.reputation["locals"] = clamp(self.reputation["locals"] - 3, -100, 100)
        who = event.get("target") or ""
        if event.get("originator") and event.get("originator") != "player":
            who = event.get("originator")
        if not who or who == "player":
            return
        actor = self.api.call("GET", "/actors/%s" % urllib.request.quote(who, safe=""))
        if actor and (actor.get("following") or actor.get("bodyguard")):
            return
        rival = self.rivals.get(who) or {"id": who, "name": (actor or {}).get("name") or self.person_name(event, "target"),
                                         "score": 0}
        rival["score"] = clamp(rival["score"] + 12, 1, 100)
        rival["tier"] = rival_tier(rival["score"])
        self.rivals[who] = rival

    def on_gift(self, event, data):
        who = event.get("target") or ""
        if who and who != "player":
            self.moods[who] = clamp(self.moods.get(who, 0) + 14, -100, 100)

    def on_meeting(self, event, data):
        self.promise(data.get("cv_id") or event.get("originator") or "someone",
                     "meet at %s" % (data.get("place") or "the agreed place"))

    def on_respray(self, event, data):
        self.reputation["police_heat"] = clamp(self.reputation["police_heat"] - 15, 0, 100)

    # Time.
    def tick(self):
        minutes = (now() - self.last_decay) / 60.0
        if minutes >= 1:
            self.tension = max(5.0, self.tension - 4 * minutes)
            self.last_decay = now()
            if self.tension < 25:
                self.mood = "cruise"
        if self.mood == "cruise" and self.tension < 25 and now() - self.last_director >= 900:
            self.last_director = now()
            self.direct()

    def direct(self):
        known = [r for r in self.rivals.values() if r.get("id")]
        if known and random.random() < 0.45:
            rival = random.choice(known)
            self.api.call("POST", "/phone/npc-text", {"contact": rival["id"], "text": "You and me aren't done."})
            if rival["score"] >= 25 and random.random() < 0.40:
                self.api.call("POST", "/actors/%s/visit" % urllib.request.quote(rival["id"], safe=""),
                              {"urgent": True, "target": "player"})
            return
        contacts = self.api.call("GET", "/phone/contacts") or []
        away = [c for c in contacts if isinstance(c, dict) and not c.get("nearby")]
        if away:
            contact = random.choice(away)
            meet = random.choice(self.places)[0] if self.places else "the usual spot"
            self.api.call("POST", "/phone/npc-text", {"contact": contact.get("id") or contact.get("cv_id"),
                                                      "text": "Free later? Meet me at %s." % meet, "meet": meet})

    # The stream.
    def follow(self):
        with self.api.stream() as stream:
            kind, data = None, []
            for raw in stream:
                line = raw.decode("utf-8", "replace").rstrip("\r\n")
                if line.startswith(":"):
                    if "event stream" in line:
                        self.log("following the event stream")
                elif line.startswith("event:"):
                    kind = line[6:].strip()
                elif line.startswith("data:"):
                    data.append(line[5:].strip())
                elif not line and data:
                    try:
                        event = json.loads("\n".join(data))
                        if isinstance(event, dict):
                            event.setdefault("type", kind)
                            self.on_event(event)
                    except ValueError:
                        pass
                    kind, data = None, []
                self.tick()


def main(argv):
    parser = argparse.ArgumentParser(description="Sunbelt Almanac, a companion pack for Corvane")
    parser.add_argument("--corvane-dir", default=os.getcwd())
    parser.add_argument("--api-url", default="http://127.0.0.1:8080/api/v1")
    args = parser.parse_args(argv)
    print("Sunbelt Almanac %s" % VERSION, flush=True)
    print("Python %s" % sys.version.split()[0], flush=True)
    print("Corvane folder: %s" % args.corvane_dir, flush=True)
    print("mod API: %s" % args.api_url, flush=True)
    lock = single_instance()
    if lock is None:
        print("another Sunbelt Almanac is already running on this computer", flush=True)
        print("this copy ends", flush=True)
        return 3
    log = Log(args.corvane_dir)
    almanac = Almanac(args.corvane_dir, Api(args.api_url), log)
    log("Sunbelt Almanac %s started" % VERSION)
    while True:
        try:
            if almanac.register():
                almanac.follow()
        except (urllib.error.URLError, OSError, ValueError) as error:
            log("event stream: %s" % error)
        time.sleep(RECONNECT_WAIT)


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except KeyboardInterrupt:
        sys.exit(0)
