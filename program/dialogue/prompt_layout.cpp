/*
 * Builds the message list sent to the model for one reply, along with the short second-person
 * texts that tell a speaker who it is, what it wears and how it stands with the player.
 * dialogueMessages renders the system, history and user templates from one variable map and marks
 * the stable messages for caching, while WindowState keeps each person's history start between
 * calls. The text helpers read the person's record or the current snapshot and return an empty
 * result when there is nothing to say. storyNote and storyStatus draw on the same trait and couple
 * tables, one for the prompt and one for the dashboard.
 */
#include "program/dialogue/prompt_layout.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "program/base/clock.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/dialogue/dialogue_log.h"
#include "program/dialogue/guardrails.h"
#include "program/dialogue/points.h"
#include "program/dialogue/voices_port.h"
#include "program/link/snapshot.h"
#include "program/npcs/vision_look.h"
#include "program/npcs/npcstore.h"
#include "program/npcs/statustags.h"
#include "program/persona/familiarity.h"
#include "program/templates/jinja_value.h"
#include "program/templates/prompts.h"
#include "program/templates/render_memo.h"

namespace corvane::dialogue {
namespace {

using namespace std::chrono_literals;

// Where each person's history window starts (a part of the program); entries live for the run, one
// small number per person spoken with.
struct WindowState {
  std::mutex mutex;  // guards start
  std::unordered_map<std::string, std::size_t> start;
};
WindowState& windowState() { return part<WindowState>(); }

// The start stays put while the history grows, so the rendered history keeps its beginning and a
// prefix cache can match it. Once the window would hold more than 40 entries, the start jumps
// forward to leave the newest 16. With 40 entries and a start of 0 nothing moves; the 41st moves
// the start to 25, where it stays until the history reaches 66 entries and it becomes 50.
std::size_t windowStart(const std::string& key, std::size_t n) {
  auto& state = windowState();
  std::lock_guard lock(state.mutex);
  std::size_t& b = state.start[key];
  // A start beyond the end means the history got shorter since the last call. Testing that first
  // keeps the unsigned n - b from wrapping round, and the n < 16 case does the same for n - 16.
  if (b > n || n - b > 40) b = n < 16 ? 0 : n - 16;
  return b;
}

// The day is printed as a plain number, without padding, and the year is left out, as in "Mar 5
// 14:07" local time.
std::string historyTime(const Time& t) {
  std::time_t seconds = std::chrono::system_clock::to_time_t(t.at());
  std::tm tm = fmt::localtime(seconds);
  return fmt::format("{:%b} {} {:%H:%M}", tm, tm.tm_mday, tm);
}

}  // namespace

Result<std::vector<ai::Msg>> dialogueMessages(Json& vars, const npcs::NPC& npc) {
  // A value the caller already supplied is kept. The lines are written into the caller's vars
  // before the conversion below, and anything but an array is replaced by an empty one.
  if (!vars.contains("voice_lines")) {
    Json lines = portOf<VoicesPort>()->voiceLines(npc, 6);
    vars["voice_lines"] = lines.is_array() ? lines : Json::array();
  }
  // The three renders describe one person with one set of variables: converted once, and one memo
  // for them all, so that the speaker's and the player's objects are built once.
  templates::RenderMemoScope memo;
  templates::Map variables = templates::jsonVariables(vars);
  std::vector<ai::Msg> out;
  templates::RenderResult system = templates::renderPromptErr("dialogue_system", variables);
  if (!system.ok()) return fail("prompt dialogue_system: " + system.error->message);
  out.push_back({"system", std::move(system.text), true});
  std::size_t n = npc.History.size();
  std::size_t b = windowStart(npc.Key.empty() ? npc.ID : npc.Key, n);
  // When the start equals n there are no lines to show, and the history message and its assistant
  // answer are left out together.
  if (b < n) {
    Json lines = Json::array();
    for (std::size_t i = b; i < n; ++i)
      lines.push_back({{"time", historyTime(npc.History[i].Time)},
                       {"speaker", npc.History[i].Speaker},
                       {"text", npc.History[i].Text}});
    // Only the history sees the window's lines; the last message sees the variables as they came.
    auto given = variables.extract("Lines");
    variables.insert_or_assign("Lines", templates::jValue(lines));
    out.push_back({"user", templates::renderPrompt("dialogue_history", variables), true});
    variables.erase("Lines");
    // The erase has to come first: insert does not replace an existing key, so the caller's own
    // Lines would be lost.
    if (given) variables.insert(std::move(given));
    out.push_back({"assistant", std::string(kRememberAll), false});
  }
  out.push_back({"user", templates::renderPrompt("dialogue_user", variables), false});
  // The flags above are set as if caching were on and cleared here in one place, so the layout is
  // the same with either setting.
  if (!C()->PromptCaching)
    for (auto& m : out) m.Cache = false;
  return out;
}

std::string sinceLastSpoke(std::string_view id, int n) {
  SnapshotPtr world = currentWorld();
  if (!world) return {};
  double x = world->PlayerState.X, y = world->PlayerState.Y, z = world->PlayerState.Z;
  // A person missing from the snapshot is treated as standing where the player is, so the search
  // still has a centre.
  if (const Ped* p = world->ped(id)) {
    x = p->X;
    y = p->Y;
    z = p->Z;
  }
  std::vector<DLine> kept;
  for (auto& line : heardAround(40, 600s, x, y, z)) {
    // The person's own line discards what was gathered before it. For lines by A, the person, B
    // and C, in that order, B and C remain; this reads the list as oldest first.
    if (line.SpeakerID == id) kept.clear();
    else kept.push_back(std::move(line));
  }
  if (kept.empty()) return {};
  // Cuts from the front, so the latest n lines survive.
  if (static_cast<int>(kept.size()) > n) kept.erase(kept.begin(), kept.end() - n);
  return dialogueText(kept);
}

std::string wearingText0(const npcs::NPC& npc) {
  std::string w(trimSpace(npc.OutfitDesc));
  if (w.empty()) w = std::string(trimSpace(npc.Appearance.Clothing));
  std::string lower = w;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  // This test must stay ahead of back(), which needs at least one character. One closing full stop
  // is then dropped because the sentence adds its own.
  if (w.empty() || lower == "none") return {};
  if (w.back() == '.') w.pop_back();
  return "Right now you're wearing: " + w + ". You know what you have on (and why you picked it).";
}

std::string wearingText(const npcs::NPC& npc) {
  std::string out = wearingText0(npc);
  std::string tags = npcs::statusTagOf(npc.Key.empty() ? npc.ID : npc.Key);
  // The leading space separates the tags from the clothing sentence; when there is no such
  // sentence, the final trim removes it.
  if (!tags.empty()) out += " Right now: " + tags + ".";
  return std::string(trimSpace(out));
}

std::string identityText(const npcs::NPC& npc) {
  if (npc.CVID.empty() && npc.DOB.empty()) return {};
  std::string out = "You are " + npc.Name;
  if (!npc.Nickname.empty()) out += " (people call you " + npc.Nickname + ")";
  int y = 0, m = 0, d = 0;
  // A DOB of "1994-07-03" gives "born July 3, 1994", with the age taken from the record and not
  // computed. The month range is checked because it indexes the table; a date that does not parse
  // is simply left out.
  if (std::sscanf(npc.DOB.c_str(), "%d-%d-%d", &y, &m, &d) == 3 && m >= 1 && m <= 12) {
    static constexpr const char* months[] = {"January", "February", "March",     "April",   "May",      "June",
                                             "July",    "August",   "September", "October", "November", "December"};
    out += fmt::format(", born {} {}, {} ({} years old)", months[m - 1], d, y, npc.Age);
  }
  out += ".";
  // An outfit description tells what the person wears now; the clothing seen earlier would contradict it.
  npcs::Appearance seen = npc.Appearance;
  if (!npc.OutfitDesc.empty()) seen.Clothing.clear();
  std::string look = npcs::appearanceText(seen);
  if (!look.empty() && look != "not seen up close yet") out += " You look like this: " + look + ".";
  if (std::string wearing = wearingText(npc); !wearing.empty()) out += " " + wearing;
  return out;
}

// Opens with a semicolon because replyVariables appends it to the SelfNow text.
std::string detourNote(const npcs::NPC& npc) {
  auto now = clock().now();
  if (npc.DetourUntil.at() <= now) return {};
  // The cast drops the fraction and the added 1 makes up for it, so 12.4 s left is told as 13 and
  // the text never says 0.
  auto left = std::chrono::duration_cast<std::chrono::seconds>(npc.DetourUntil.at() - now).count() + 1;
  return fmt::format(
      "; you stepped away from {} for a minute to do something nearby, you'll be back with them in about {} s. They "
      "wait for you: that's normal, no tension or guilt about it, and once it's done it's done (don't do it again)",
      npcs::playerName(), left);
}

// A fragment for SelfNow like detourNote, appended after it. Either flag on the record is enough.
std::string companionNote(const npcs::NPC& npc) {
  if (!npc.Following && !npc.Guard) return {};
  std::string p = npcs::playerName();
  return "; you're " + p +
         "'s companion right now: you're in the same boat, you go where they go, fight side by side, until they "
         "dismiss you. Being together is the point: hang out, talk about what's around, ask things, tell stories "
         "from your own life. " +
         p +
         " leads: take up their plans and add to them; don't push your own errands, food, drinks or going "
         "elsewhere unless they bring it up. If you're truly fed up you can quit with the action StopFollowing. "
         "Asked to get a friend over, you can call one with the action BringFriend (a friend " +
         p + " has never met, named and described). When " + p +
         " lets you go, that ends it with StopFollowing: \"you can go home\", \"go home\", \"you can head out / "
         "take off / go\", \"you're free to go\", \"I don't need you anymore\", \"that's all for today\", \"we're "
         "done for today\", \"I'll catch you later\", \"go do your thing\", \"you're dismissed\"; but \"Let's go "
         "home\" or \"go home with me\" means going somewhere together.";
}

std::vector<std::string> promptExtras(const ReplyAsk& ask) {
  std::vector<std::string> out;
  // Contributors may return blank lines; they are dropped here, so the template receives only
  // lines with text.
  for (const auto& note : dialoguePoints().promptNotes.entries())
    for (auto& line : note.run(ask))
      if (!line.empty()) out.push_back(std::move(line));
  return out;
}

std::vector<std::string> captiveNote(const npcs::NPC& npc) {
  if (!npc.Captive) return {};
  return {npcs::playerName() +
          " is forcing you to go with them at gunpoint. You're scared and you don't want to be here; you do what "
          "you're told (for now), and you're not on their side."};
}

namespace {

// The values have gaps, so a trait is found by search and not by index. The label goes to
// storyStatus, the description into the prompt.
struct StoryTrait {
  std::int64_t value;
  std::string_view label, description;
};
constexpr StoryTrait kStoryTraits[] = {
    {2, "Psycho",
     "comes across as unhinged and dangerous: unpredictable, could snap at any second; people get nervous, careful or "
     "impressed"},
    {4, "Violent", "comes across as violent: quick to throw hands, a hothead people don't want to cross"},
    {5, "Hardened", "comes across as hardened: calm, seasoned, a quiet menace; someone who's seen and done a lot"},
    {7, "Professional",
     "comes across as a professional: cool, careful, controlled; people read money and competence, not a thug"},
};
// Indexed directly by SRel, so 2 gives "Crazy in Love". The range check in coupleLabel has to
// change together with the number of entries.
constexpr std::string_view kCoupleLabels[] = {"Running on Empty", "Not So Hot", "Crazy in Love", "Hot Together"};
// The player character's model hash when the player is Lucia.
constexpr std::uint32_t kLuciaHash = 0xD058819F;

const StoryTrait* storyTrait(std::int64_t value) {
  for (const auto& t : kStoryTraits)
    if (t.value == value) return &t;
  return nullptr;
}

std::optional<std::string_view> coupleLabel(const Player& player) {
  if (!player.SRel || *player.SRel < 0 || *player.SRel > 3) return std::nullopt;
  return kCoupleLabels[*player.SRel];
}

}  // namespace

std::string partnerName() {
  std::string player = npcs::playerName();
  if (player == "Lucia") return "Jason";
  if (player == "Jason") return "Lucia";
  return {};
}

std::vector<std::string> storyNote(const npcs::NPC& npc) {
  SnapshotPtr world = currentWorld();
  if (!world) return {};
  const Player& p = world->PlayerState;
  std::vector<std::string> out;
  std::string player = npcs::playerName();
  bool lucia = static_cast<std::uint32_t>(p.PC) == kLuciaHash;
  // Lucia's trait is used when she is the one being played, and also when Jason's value is 0. With
  // STJ at 0 and STL at 4 the line describes someone violent; a value outside the table adds no
  // line.
  if (const StoryTrait* trait = storyTrait(lucia || p.STJ == 0 ? p.STL : p.STJ))
    out.push_back(fmt::format("{} {} (react to that the way you would).", player, trait->description));
  std::string partner = partnerName();
  auto label = coupleLabel(p);
  // Only people with a familiarity of at least 1 know about the couple. A broken state replaces
  // the label in the text, but without a valid SRel the line is left out even then.
  if (!partner.empty() && label && persona::familiarity(npc.Key.empty() ? npc.ID : npc.Key, "player") >= 1) {
    std::string how = p.SBroken ? std::string("broken up right now") : lowerAscii(*label);
    out.push_back(fmt::format("You know {} is with {}; how they're doing lately: {}.", player, partner, how));
  }
  return out;
}

Json storyStatus() {
  SnapshotPtr world = currentWorld();
  if (!world) return nullptr;
  const Player& p = world->PlayerState;
  auto labelOf = [](std::int64_t value) {
    const StoryTrait* t = storyTrait(value);
    return t ? std::string(t->label) : std::string();
  };
  // An unknown trait value becomes an empty label, whereas relationship is left out altogether
  // when SRel is missing or out of range. The broken flag is reported beside the label and does
  // not replace it as in storyNote.
  Json out = {{"jason", labelOf(p.STJ)}, {"lucia", labelOf(p.STL)}, {"broken", p.SBroken}};
  if (auto label = coupleLabel(p)) out["relationship"] = std::string(*label);
  return out;
}

}  // namespace corvane::dialogue
