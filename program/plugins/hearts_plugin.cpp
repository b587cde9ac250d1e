// The romance plug-in's record, its prompt lines, its dashboard status and its commands.
#include <fmt/format.h>

#include <algorithm>

#include "program/actions/belongings/items.h"
#include "program/base/text.h"
#include "program/events/event.h"
#include "program/memory/relations.h"
#include "program/npcs/npcstore.h"
#include "program/plugins/hearts.h"

namespace corvane::plugins {
namespace {

// Each bound belongs to the better mood: 75 is happy, 74.9 content. The prompt and the dashboard
// round the number but not the mood, so 74.6 shows as 75 beside "content". Below 25 is also where
// the tick starts an ultimatum.
std::string moodOf(double affection) {
  if (affection >= 75) return "happy";
  if (affection >= 50) return "content";
  if (affection >= 25) return "unhappy";
  return "estranged";
}

// The separator goes in once out holds text, so an empty list gives an empty string and empty
// leading parts add no separator.
std::string joined(const std::vector<std::string>& parts, std::string_view by) {
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : std::string(by)) + p;
  return out;
}

}  // namespace

// Builds the prompt lines from current partners down to how the person would answer the player.
// The hearts mutex stays held to the return, since the HrtPair pointers point into the shared
// state. hrtName takes the people store's mutex inside it, so code holding that one must not wait
// for the hearts mutex.
std::vector<std::string> hrtContext(const Plugin& plugin, const std::string& id) {
  const npcs::NPC person = npcs::npcSnapshot(id);
  // An id without a record gives no lines, before the couples are locked or loaded.
  if (person.Key.empty()) return {};
  const std::string& key = person.Key;
  std::vector<std::string> lines;
  HeartsLock held;
  HrtState& s = held.state();
  for (const HrtPair* c : hrtPartners(s, key)) {
    const std::string other = hrtOther(*c, key);
    std::string line = fmt::format("Your relationship: {} with {}", hrtLabel(c->Status), hrtName(other));
    // HowMet "met at work" and Together "about a year" add " (you met at work; about a year)".
    // Together alone adds nothing.
    if (!c->HowMet.empty()) line += " (you " + c->HowMet + (c->Together.empty() ? "" : "; " + c->Together) + ")";
    if (c->Open) line += " (open: you both see other people)";
    if (c->Secret)
      line += ". It's a SECRET affair: someone you're both meant to be faithful to doesn't know. Keep it quiet";
    if (other == kPlayer) {
      line += fmt::format(". How you feel about them: {} (affection {:.0f}/100)", moodOf(c->Affection), c->Affection);
      // Estranged is zero until the tick starts an ultimatum, and goes back to zero at 35
      // affection.
      if (!c->Estranged.isZero()) line += ". You're fed up and close to leaving them";
    }
    lines.push_back(line + ".");
  }
  // Active pairs were told above and a pair without a status has nothing to tell, which leaves the
  // ended ones.
  for (const auto& [pair, c] : s.Pairs) {
    if ((c.A != key && c.B != key) || c.Status.empty() || hrtActive(c.Status)) continue;
    const std::string other = hrtOther(c, key);
    lines.push_back(fmt::format("Your past: {} with {}.", hrtLabel(c.Status), hrtName(other)));
    if (c.Settle >= 1 && other == kPlayer)
      lines.push_back(
          fmt::format("You asked {} for a ${} divorce settlement.", npcs::playerName(), actions::commas(c.Settle)));
  }
  for (const auto& [pair, c] : s.Pairs)
    if (c.Secret && hrtActive(c.Status) && c.A != key && c.B != key &&
        std::ranges::find(c.KnownBy, key) != c.KnownBy.end())
      lines.push_back(fmt::format("You know a secret: {} and {} are having an affair.", c.AName, c.BName));
  // ForgiveAffair forgives the player: someone else's partner who cheated is no choice the person is offered.
  if (auto it = held.store.cheated.find(key); it != held.store.cheated.end() && !it->second.empty())
    lines.emplace_back(
        it->second.contains(std::string(kPlayer))
            ? "You recently found out your partner cheated on you. Decide: forgive (ForgiveAffair) or end it."
            : "You recently found out your partner cheated on you.");
  // The lines so far stay when romance with the player is off; what follows is about the player's
  // love life and chances.
  if (!plugin.on("player_romance")) return lines;

  const memory::Relation rel = memory::getRelation(key, kPlayer);
  std::vector<std::string> publicOnes;
  for (const HrtPair* c : hrtPartners(s, kPlayer)) {
    const std::string other = hrtOther(*c, kPlayer);
    // A secret affair must not leak into an outsider's prompt, and this person's own tie to the
    // player is already told.
    if (c->Secret || other == key) continue;
    publicOnes.push_back(fmt::format("{} with {}", hrtLabel(c->Status), hrtName(other)));
  }
  if (!publicOnes.empty() && rel.Familiarity > 0)
    lines.push_back(npcs::playerName() + " is " + joined(publicOnes, "; ") + ".");
  const HrtPair* mine = hrtWithPlayerLocked(s, key);
  const std::string player = npcs::playerName();
  // The pair is found even after a break-up, so an ex is judged for dating again like someone who
  // was never with the player.
  if (!mine || !hrtActive(mine->Status)) {
    const HrtOdds odds = hrtOdds(s, "dating", person);
    const std::string reasons = joined(odds.reasons, ", ");
    const std::string level = memory::relationLevel(rel);
    // The odds come first: a friend at 0.6 gets the likely yes, a friend at 0.4 the warm not-yet,
    // an acquaintance at 0.4 the open no, and someone with Familiarity 0 no line.
    if (odds.chance >= 0.55) {
      lines.push_back(fmt::format("If {} asked you out you'd likely say yes ({}).", player, reasons));
    } else if (level == "friend" || level == "close friend" || level == "confidant") {
      lines.push_back(fmt::format(
          "If {} flirts or asks you out: you're not quite there yet ({}), but you're {} and open to it, at least a "
          "little. Don't shut it down or brush it off: be warm about it, flirt back a bit if it fits you, and hint at "
          "what it would take to get there (more time together, a real date, them showing you something, you being "
          "sure they're serious).",
          player, reasons, level == "close friend" ? "close" : "friends"));
    } else if (rel.Familiarity > 0) {
      lines.push_back(fmt::format(
          "If {} asked you out you'd likely say no for now ({}); not never, though: you could say what it would take.",
          player, reasons));
    }
  } else if (mine->Status == "dating") {
    // Hookups, engaged and married partners get no line about their answer; a proposal is foretold
    // to a dating partner alone.
    const HrtOdds odds = hrtOdds(s, "engaged", person);
    lines.push_back(fmt::format("If {} proposed you'd {} ({}).", player,
                                odds.chance >= 0.5 ? "say yes" : "hesitate or say no", joined(odds.reasons, ", ")));
  }
  return lines;
}

Json hrtStatus(const Plugin&) {
  HeartsLock held;
  Json yours = Json::array(), couples = Json::array();
  // Ended pairs are listed too, under the label of their ended status.
  for (const auto& [pair, c] : held.state().Pairs) {
    Json row{{"status", hrtLabel(c.Status)}, {"since", events::ago(c.Since)}};
    if (c.Secret) row["secret"] = "affair";
    if (c.Open) row["open"] = "open";
    if (c.A == kPlayer || c.B == kPlayer) {
      row["with"] = hrtName(hrtOther(c, kPlayer));
      row["affection"] = fmt::format("{:.0f} ({})", c.Affection, moodOf(c.Affection));
      yours.push_back(std::move(row));
    } else {
      row["couple"] = c.AName + " & " + c.BName;
      // HowMet wins; without it, Imported tells the couples hrtCouple found together from the
      // rest.
      row["how"] = !c.HowMet.empty() ? c.HowMet
                   : c.Imported      ? "together when you first saw them"
                                     : "met through people you know";
      // An invented past such as "about a year" replaces the time since the pair entered the
      // store, which would make an old couple look new.
      if (!c.Together.empty()) row["since"] = c.Together;
      couples.push_back(std::move(row));
    }
  }
  auto orNull = [](Json list) { return list.empty() ? Json(nullptr) : list; };
  Json log = Json::array();
  for (const auto& line : held.state().Log) log.push_back(line);
  return Json{{"your_relationships", orNull(std::move(yours))},
              {"couples", orNull(std::move(couples))},
              {"log", orNull(std::move(log))}};
}

CommandResult hrtCommand(const Plugin&, const std::string& command, const CommandArgs&) {
  HeartsLock held;
  if (command == "reset") {
    held.state().Pairs.clear();
    // Without this the pairs already rolled would stay marked, and hrtCouple would keep passing
    // them by.
    held.state().Checked.clear();
    hrtSave(held.store);
    return std::optional<Json>(Json("all relationships cleared"));
  }
  if (command == "match_now") {
    // A zero time reads as never matched, so hrtTick skips the wait; the matchmaking setting must
    // still be on.
    held.state().LastMatch = {};
    return std::optional<Json>(Json("matchmaking on the next tick"));
  }
  return fail("unknown command " + quote(command));
}

Plugin heartsPlugin() {
  Plugin p;
  // hrtMatch looks the plug-in up by this ID to read its affairs setting.
  p.ID = "hearts";
  p.Name = "Tidal Hearts";
  p.Inspired = "the dating and marriage systems of life-simulation games";
  p.Description =
      "Romance, dating, marriage, affairs and breakups with anyone, and NPC couples living their own soap opera: "
      "affection with moods, proposals that are judged, exclusive or open, secret affairs that get caught, divorce "
      "settlements.";
  // The tick and hrtContext fetch these by Key, so a renamed key must change there too. match_min
  // and decay_h count real time, ultimatum_days game time.
  p.Settings = {
      {.Key = "player_romance", .Label = "Romance with the player", .Type = "bool", .Default = true},
      {.Key = "npc_couples",
       .Label = "NPC couples: people the game spawned together become couples",
       .Type = "bool",
       .Default = true},
      {.Key = "matchmaking",
       .Label = "Background matchmaking between people you know",
       .Type = "bool",
       .Default = true},
      {.Key = "match_min",
       .Label = "Matchmaking every (real minutes)",
       .Type = "number",
       .Default = 90,
       .Min = 2,
       .Max = 600,
       .Step = 1},
      {.Key = "affairs", .Label = "Affairs and getting caught", .Type = "bool", .Default = true},
      {.Key = "decay", .Label = "Neglect lowers affection", .Type = "bool", .Default = true},
      {.Key = "decay_h",
       .Label = "Affection drops 3 per real hour of play after this many real hours without contact",
       .Type = "number",
       .Default = 8,
       .Min = 0.5,
       .Max = 48,
       .Step = 0.5},
      {.Key = "daily_cap",
       .Label = "Most affection gained per game day",
       .Type = "number",
       .Default = 12,
       .Min = 2,
       .Max = 50,
       .Step = 1},
      {.Key = "ultimatum_days",
       .Label = "An estranged partner leaves after (game days)",
       .Type = "number",
       .Default = 3,
       .Min = 1,
       .Max = 14,
       .Step = 1},
      {.Key = "settlements",
       .Label = "Divorce settlements",
       .Help = "A divorced spouse asks for a share; with Sever on it's a debt they collect.",
       .Type = "bool",
       .Default = true},
      {.Key = "banter", .Label = "Couples talk as Game Master scenes", .Type = "bool", .Default = true},
  };
  p.Actions = hrtActions;
  p.Tick = hrtTick;
  p.Context = hrtContext;
  p.Status = hrtStatus;
  p.Command = hrtCommand;
  return p;
}

}  // namespace corvane::plugins
