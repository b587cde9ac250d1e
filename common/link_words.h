#pragma once
// The words both ends of the link spell: the command words Corvane.exe sends (the first field of each
// command line), the verbs of its ACT command and the message types the plug-in sends (the "t" of each
// JSON line). Written only here, so that a word cannot be spelt one way by the sender and another by
// the reader. Constant tables: usable inside the game, no allocation.
#include <cstdint>

namespace corvane::link {

enum class CommandWord : std::uint8_t {
  // clang-format off
  Frame, R, T, I, A, End, Keys, Capture, Mute, MuteIds, CalmNear, ThreatEv, VoiceLos, HeadLook, Radius,
  Overhead, Form, NeedPeds, NeedVoice, WpGet, Waypoint, MHash, Outfit, VLook, VFit, Speak, VPlay, VStop,
  Bark, Sample, NHud, LMenu, LMenuClose, Prompt, Prompt2, PhoneAnim, Act, Pair, IntoVeh, Node, Interior,
  Exists, HasWpn, AnimDicts, TakeCar, Spawn, SpawnVeh, LoadVh, FwdSpeed, VehCtl, Blip, VBlip, CompBlip,
  CompName, Pkg, Face, Jaw, LipSync, Ui, AppSet, AppPhone, AppOpen, Log, Notify, VKey, NatOff,
  Count
};
inline constexpr int kCommandWordCount = static_cast<int>(CommandWord::Count);

// In CommandWord order. Whole words, case-sensitive; each starts with a capital letter.
inline constexpr const char* kCommandWords[kCommandWordCount] = {
    "FRAME", "R", "T", "I", "A", "END", "KEYS", "CAPTURE", "MUTE", "MUTEIDS", "CALMNEAR", "THREATEV", "VOICELOS",
    "HEADLOOK", "RADIUS", "OVERHEAD", "FORM", "NEEDPEDS", "NEEDVOICE", "WPGET", "WAYPOINT", "MHASH", "OUTFIT",
    "VLOOK", "VFIT", "SPEAK", "VPLAY", "VSTOP", "BARK", "SAMPLE", "NHUD", "LMENU", "LMENU_CLOSE", "PROMPT",
    "PROMPT2", "PHONEANIM", "ACT", "PAIR", "INTOVEH", "NODE", "INTERIOR", "EXISTS", "HASWPN", "ANIMDICTS",
    "TAKECAR", "SPAWN", "SPAWNVEH", "LOADVH", "FWDSPEED", "VEHCTL", "BLIP", "VBLIP", "COMPBLIP", "COMPNAME",
    "PKG", "FACE", "JAW", "LIPSYNC", "UI", "APPSET", "APPPHONE", "APPOPEN", "LOG", "NOTIFY", "VKEY", "NATOFF",
};

// The word as the link spells it; the empty text for Count or anything out of range.
constexpr const char* commandWord(CommandWord word) {
  int i = static_cast<int>(word);
  return i >= 0 && i < kCommandWordCount ? kCommandWords[i] : "";
}

enum class MessageType : std::uint8_t {
  Hello, Snap, Spos, Key, NatFault, Ui, Vev, VMods, Anch, Lost, LKey, MMem, NHud, Decor, Prompt, Prompt2,
  PromptYield, Weapon, GiveWpn, GaveGun, AnimDicts, HopIn, RadioMenu, VSpeech, VSpeechEnd, Scripts, AppEv,
  AppBridge, UiBridge, UiAnswer, DetourEnd, InfightStopped,
  // Replies to commands that carry a request id.
  Node, WpGet, Waypoint, Interior, Exists, Outfit, VLook, HasWpn, Paired, TakeCar, Spawned, SpawnedVeh, MHash,
  // Sent by the plug-in, of no use to the program.
  BlipNames, CameOut, Far, BusyEnd, StepOutEnd, VeviVari,
  Count
};
inline constexpr int kMessageTypeCount = static_cast<int>(MessageType::Count);

// In MessageType order.
inline constexpr const char* kMessageTypes[kMessageTypeCount] = {
    "hello", "snap", "spos", "key", "natfault", "ui", "vev", "vmods", "anch", "lost", "lkey", "mmem", "nhud",
    "decor", "prompt", "prompt2", "prompt_yield", "weapon", "givewpn", "gave_gun", "animdicts", "hop_in",
    "radiomenu", "vspeech", "vspeechend", "scripts", "app_ev", "app_bridge", "ui_bridge", "ui_answer",
    "detour_end", "infight_stopped",
    "node", "wpget", "waypoint", "interior", "exists", "outfit", "vlook", "haswpn", "paired", "takecar",
    "spawned", "spawnedveh", "mhash",
    "blipnames", "came_out", "far", "busy_end", "step_out_end", "vevivari",
};

// The type as the link spells it; the empty text for Count or anything out of range.
constexpr const char* messageType(MessageType type) {
  int i = static_cast<int>(type);
  return i >= 0 && i < kMessageTypeCount ? kMessageTypes[i] : "";
}

// The verbs of the ACT command (its second field): the program sends them, the plug-in's dispatcher
// finds its handler by them. In the words' order, so that a word is looked up among the few of its
// first letter.
enum class ActVerb : std::uint8_t {
  AddMoney, Approach, Attack, BoardLastCar, Bodyguard, Brawl, Busy, CallPolice, CalmDown, CarFollow, Clear,
  ClearWanted, CombatStyle, ComeAlong, ComeOut, CompBring, CompFix, Cower, Despawn, Detour, Dismiss,
  DriveAfter, DriveCar, DriveTo, DriveUs, DropGun, DropWeapon, EnterVehicle, Face, FightAlongside, Flee,
  Follow, GiveGun, GiveWpn, GoInside, Goto, HandsUp, HoldHere, JackCar, Keep, KnockOffProp, LeaveVehicle,
  Park, Place, RaiseWanted, Release, RelocateCar, RideIn, Scenario, SeatNear, ShootAir, ShowWeapon, Sit,
  Stand, StandFace, StandStill, StepOut, StopEmote, StopFollowing, Surrender, SwitchSeat, TagAlong, Tail,
  TakeCar, Tint, ToDriver, Unblock, Unbusy, Unguard, Unstick, UseNear, Wait, WalkAway, Wander, WpnAmmo,
  Count
};
inline constexpr int kActVerbCount = static_cast<int>(ActVerb::Count);

// In ActVerb order, sorted; lower case, words joined by '_'.
inline constexpr const char* kActVerbs[kActVerbCount] = {
    "add_money", "approach", "attack", "board_last_car", "bodyguard", "brawl", "busy", "call_police",
    "calm_down", "car_follow", "clear", "clear_wanted", "combat_style", "come_along", "come_out",
    "comp_bring", "comp_fix", "cower", "despawn", "detour", "dismiss", "drive_after", "drive_car", "drive_to",
    "drive_us", "drop_gun", "drop_weapon", "enter_vehicle", "face", "fight_alongside", "flee", "follow",
    "give_gun", "givewpn", "go_inside", "goto", "hands_up", "hold_here", "jack_car", "keep", "knock_off_prop",
    "leave_vehicle", "park", "place", "raise_wanted", "release", "relocate_car", "ride_in", "scenario",
    "seat_near", "shoot_air", "show_weapon", "sit", "stand", "stand_face", "stand_still", "step_out",
    "stop_emote", "stop_following", "surrender", "switch_seat", "tag_along", "tail", "take_car", "tint",
    "to_driver", "unblock", "unbusy", "unguard", "unstick", "use_near", "wait", "walk_away", "wander",
    "wpnammo",
    // clang-format on
};

// The verb as the link spells it; the empty text for Count or anything out of range.
constexpr const char* actVerbWord(ActVerb verb) {
  int i = static_cast<int>(verb);
  return i >= 0 && i < kActVerbCount ? kActVerbs[i] : "";
}

namespace detail {
constexpr int wordLength(const char* text) {
  int n = 0;
  while (text[n]) ++n;
  return n;
}
constexpr bool sameText(const char* a, const char* b) {
  while (*a && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}
template <int N>
constexpr bool allDistinct(const char* const (&words)[N]) {
  for (int i = 0; i < N; ++i)
    for (int j = i + 1; j < N; ++j)
      if (sameText(words[i], words[j])) return false;
  return true;
}
}  // namespace detail

// A table with a missing entry would leave its last enumerator without a word.
static_assert(detail::wordLength(kCommandWords[kCommandWordCount - 1]) > 0);
static_assert(detail::wordLength(kMessageTypes[kMessageTypeCount - 1]) > 0);
static_assert(detail::wordLength(kActVerbs[kActVerbCount - 1]) > 0);
static_assert(detail::allDistinct(kCommandWords) && detail::allDistinct(kMessageTypes));

namespace detail {
// Strictly ascending and each starting with a lower-case letter: the index below depends on both.
constexpr bool verbsSorted() {
  for (int i = 0; i < kActVerbCount; ++i) {
    if (kActVerbs[i][0] < 'a' || kActVerbs[i][0] > 'z') return false;
    if (i == 0) continue;
    const char* a = kActVerbs[i - 1];
    const char* b = kActVerbs[i];
    while (*a && *a == *b) ++a, ++b;
    if (static_cast<unsigned char>(*a) >= static_cast<unsigned char>(*b)) return false;
  }
  return true;
}
static_assert(verbsSorted(), "the verbs are sorted, each starting with a lower-case letter");

// The first verb of each first letter, so that a word is compared only with its few candidates.
struct VerbLetters {
  std::uint8_t start[27] = {};
  constexpr VerbLetters() {
    int placed = 0;
    for (int letter = 0; letter < 26; ++letter) {
      start[letter] = static_cast<std::uint8_t>(placed);
      while (placed < kActVerbCount && kActVerbs[placed][0] == 'a' + letter) ++placed;
    }
    start[26] = static_cast<std::uint8_t>(placed);
  }
};
inline constexpr VerbLetters kVerbLetters;
}  // namespace detail

// The verb whose word is the whole text (case-sensitive), or ActVerb::Count.
constexpr ActVerb actVerbForWord(const char* word) {
  if (!word || word[0] < 'a' || word[0] > 'z') return ActVerb::Count;
  const int letter = word[0] - 'a';
  for (int i = detail::kVerbLetters.start[letter]; i < detail::kVerbLetters.start[letter + 1]; ++i)
    if (detail::sameText(word, kActVerbs[i])) return static_cast<ActVerb>(i);
  return ActVerb::Count;
}

}  // namespace corvane::link
