#pragma once
// The words both ends of the link spell: the command words Corvane.exe sends (the first field of each
// command line) and the message types the plug-in sends (the "t" of each JSON line). Written only here,
// so that a word cannot be spelt one way by the sender and another by the reader. Constant tables:
// usable inside the game, no allocation.
#include <cstdint>

namespace corvane::link {

enum class CommandWord : std::uint8_t {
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
static_assert(detail::allDistinct(kCommandWords) && detail::allDistinct(kMessageTypes));

}  // namespace corvane::link
