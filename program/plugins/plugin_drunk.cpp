/*
 * Keeps a drunkenness number for each person in the plug-in values of their record and turns it
 * into prompt text, a status list, a talkativeness factor and a behaviour package. The actions go
 * through drunkChange, which stores the level, matches the package to it and raises an event when
 * the word for the level changes. The tick takes another path: it lowers the levels directly in
 * the records under the store lock, then updates packages after releasing it. drunkPlugin ties
 * this together by defining the field and its change hook before it returns the record with the
 * hooks.
 */
#include "program/plugins/plugin_drunk.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <mutex>
#include <vector>

#include "program/actions/belongings/items.h"
#include "program/base/clock.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/companions/packages.h"
#include "program/events/bus.h"
#include "program/events/trigger_meta.h"
#include "program/link/snapshot.h"
#include "program/npcs/npcstore.h"

namespace corvane::plugins {
namespace {

// The same 45 begins "drunk" in drunkWord and the matching text in drunkContext, so moving it
// alone would let the package and the words disagree.
constexpr double kPackageLevel = 45;

// The time of the last sobering pass; only the hub task's tick touches it.
struct DrunkState {
  std::mutex mutex;  // guards tickAt (the tick is alone, but a test's pass may run on another thread)
  // The default value means no pass has run yet; drunkTick then counts ten seconds as elapsed
  // instead of measuring from the clock's zero.
  SteadyTime tickAt{};
};
DrunkState& drunkState() { return part<DrunkState>(); }

// Asks the event layer by person key, and a value that is not a number counts as 0. Use levelIn
// when the record is already in hand.
double levelOf(std::string_view key) {
  auto [value, stored] = events::metaGet(key, kDrunkField);
  return value.is_number() ? value.get<double>() : 0;
}

// Reads the record's own values without going through the event layer; a missing or non-numeric
// entry counts as 0.
double levelIn(const npcs::NPC& npc) {
  auto it = npc.Meta.find(std::string(kDrunkField));
  return it != npc.Meta.end() && it->second.is_number() ? it->second.get<double>() : 0;
}

// Two decimals keep the small steps of sobering visible: at 0.4 points a minute a ten-second pass
// takes about 0.067, so 12 becomes 11.93.
double round2(double v) { return std::round(v * 100) / 100; }

// An amount parameter: one number at the start of the trimmed text; none when it does not read.
std::optional<double> leadingNumber(std::string_view text) {
  text = trimSpace(text);
  // std::from_chars accepts a minus sign but not a plus, so without this "+10" would not read.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // Text after the number is ignored, so "15-20" reads as 15 and "90+" as 90, while "a lot" gives
  // nothing. The finite check is needed because from_chars also accepts "inf" and "nan".
  if (ec != std::errc() || end == text.data() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Gives a positive size and leaves the direction to the caller. Missing, unreadable, zero and
// negative amounts all become the fallback, and a given amount is cut to 60: "500" gives 60, "-10"
// gives the fallback.
double amountOf(const actions::Params& params, double fallback) {
  auto it = params.find("amount");
  auto v = it == params.end() ? std::nullopt : leadingNumber(it->second);
  if (!v || *v <= 0) return fallback;
  return std::min(*v, 60.0);
}

double drinkSetting() {
  PluginPtr self = pluginByID("drunk");
  return self ? self->num("drink") : 12;
}

// Reports the level drunkChange returns, not the amount asked for, as in "drank: buzzed (24/100)"
// after the person's name. A refused change gives an empty string.
std::string actionResult(const npcs::NPC& person, std::string_view verb, Change how, double amount) {
  auto [done, level] = drunkChange(how, amount, person);
  if (!done) return "";
  return fmt::format("{} {}: {} ({:.0f}/100)", person.Name, verb, drunkWord(level), level);
}

bool hasSpoken(const npcs::NPC& npc) { return npc.Spoken > 0 && !npc.Deceased; }
bool notSober(const npcs::NPC& npc) { return hasSpoken(npc) && levelOf(npc.Key) > 0; }

std::vector<actions::ActionDef> drunkActions() {
  using actions::ActionDef;
  auto make = [](std::string name, std::string description, std::string params, std::string effect, std::string when,
                 bool (*offered)(const npcs::NPC&), actions::RunFn run) {
    ActionDef a;
    a.Name = std::move(name);
    a.Category = "Drunkness";
    a.Description = std::move(description);
    a.Params = std::move(params);
    a.Effect = std::move(effect);
    a.When = std::move(when);
    // offered is a plain function pointer captured by value, so the stored closure holds no
    // reference into make after it returns.
    a.eligible = [offered](const Ped&, const npcs::NPC& npc, const Snapshot&) { return offered(npc); };
    a.run = std::move(run);
    return a;
  };
  std::vector<ActionDef> out;
  out.push_back(make(
      "IncreaseDrunkness",
      "You actually drank alcohol just now (a beer, a shot, a cocktail, a swig from a bottle): you get drunker.",
      R"j({"amount": "optional: how much (a beer or a glass of wine 8-12, a shot or a strong cocktail 15-20, chugging/several 25-40)"})j",
      "raises their drunkness", "has said a line", hasSpoken,
      [](const SnapshotPtr&, const npcs::NPC& npc, const actions::Params& p) {
        // The setting is read when the action runs, so a changed drink size counts from the next
        // drink without rebuilding the actions.
        return actionResult(npc, "drank", Change::Add, amountOf(p, drinkSetting()));
      }));
  out.push_back(
      make("DecreaseDrunkness",
           "You sobered up a bit: water, food, coffee, fresh air, throwing up, or a good while without drinking.",
           R"j({"amount": "optional: how much (water or food 8-15, coffee or fresh air 10, throwing up 20-30)"})j",
           "lowers their drunkness", "has said a line and is not sober", notSober,
           [](const SnapshotPtr&, const npcs::NPC& npc, const actions::Params& p) {
             // The minus sign goes on after amountOf has made the size positive: "20" lowers by
             // 20, and "-20" falls back to 12 and so lowers by 12.
             return actionResult(npc, "sobered up a bit", Change::Add, -amountOf(p, 12));
           }));
  out.push_back(make("ClearDrunkness", "You're completely sober again (slept it off, a real shock, hours later).", "",
                     "sets their drunkness to 0", "has said a line and is not sober", notSober,
                     [](const SnapshotPtr&, const npcs::NPC& npc, const actions::Params&) {
                       return actionResult(npc, "is sober", Change::Set, 0);
                     }));
  out.push_back(
      make("SetDrunkness",
           "Set how drunk you are, when it's clearly not what it is now (you came here already wasted, you've been "
           "drinking all night).",
           R"j({"level": "0 sober, 20 tipsy, 45 drunk, 70 very drunk, 90+ wasted"})j", "sets their drunkness",
           "has said a line", hasSpoken,
           [](const SnapshotPtr&, const npcs::NPC& npc, const actions::Params& p) -> std::string {
             // Reads the number directly instead of through amountOf, because 0 is a valid level
             // here and there is no sensible fallback: a missing or unreadable level changes
             // nothing.
             auto it = p.find("level");
             auto level = it == p.end() ? std::nullopt : leadingNumber(it->second);
             if (!level) return "";
             return actionResult(npc, "is now", Change::Set, *level);
           }));
  return out;
}

// The tiers are tested from the top down with the same limits as drunkWord, so change both
// together. The tier follows the exact level while the text shows it rounded: 44.9 gets the buzzed
// text with "45/100". Slurring is asked for only from 45 up.
std::vector<std::string> drunkContext(const Plugin& plugin, const std::string& personID) {
  const double level = levelOf(personID);
  if (level <= 0) return {};
  const bool slur = plugin.on("slur");
  std::string text;
  if (level >= 90) {
    text = fmt::format(
        "You're WASTED (drunkness {:.0f}/100): barely holding it together. Short, messy, rambling lines: you lose the "
        "thread, repeat yourself, laugh at nothing or get weepy, and overshare wildly.",
        level);
    if (slur)
      text +=
          " Slur heavily, stretching and mashing words (\"shhhure\", \"I looove you, man\", \"whaddya\", \"gimme thatt\").";
  } else if (level >= 70) {
    text = fmt::format(
        "You're very drunk (drunkness {:.0f}/100): loud, sloppy, overly friendly or emotional, you think you're "
        "hilarious and you overshare what you'd keep to yourself sober.",
        level);
    if (slur) text += " Slur a lot of words (\"shure\", \"whaddya\", \"I'm finnne\", \"s'okay\").";
  } else if (level >= 45) {
    text = fmt::format(
        "You're drunk (drunkness {:.0f}/100): much more talk and humour than usual, quick to laugh, bolder and more "
        "flirty, a bit loose with what you say.",
        level);
    if (slur) text += " Slur a few words now and then (\"shure\", \"gonna\").";
  } else if (level >= 20) {
    text = fmt::format(
        "You're buzzed (drunkness {:.0f}/100): chattier, louder and quicker to laugh than usual, a little bolder.",
        level);
  } else {
    text = fmt::format("You've had a drink (drunkness {:.0f}/100): a little looser and chattier than usual.", level);
  }
  text += " If you drink more, call IncreaseDrunkness; if you sober up (water, food, coffee, time), DecreaseDrunkness.";
  return {text};
}

Json drunkStatus(const Plugin&) {
  struct Row {
    std::string name;
    double level;
    bool kept;
  };
  std::vector<Row> rows;
  for (const npcs::NPC& npc : npcs::allNPCs()) {
    auto it = npc.Meta.find(std::string(kDrunkField));
    if (it == npc.Meta.end() || !it->second.is_number() || it->second.get<double>() <= 0) continue;
    rows.push_back({npc.Name, it->second.get<double>(), !npc.CVID.empty()});
  }
  // With nobody above 0 the status is null, not an empty list.
  if (rows.empty()) return nullptr;
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.level > b.level; });
  Json drinking = Json::array();
  // The level is rounded for display but the state comes from the exact value, so 44.9 shows as 45
  // with "buzzed".
  for (const Row& r : rows)
    drinking.push_back(
        {{"name", r.name}, {"level", std::llround(r.level)}, {"state", drunkWord(r.level)}, {"kept", r.kept}});
  return Json{{"drinking", drinking}};
}

CommandResult drunkCommand(const Plugin&, const std::string& command, const CommandArgs&) {
  if (command != "sober_all") return fail("unknown command");
  // The keys are gathered first and the writes follow in a second loop, so the count in the reply
  // is the number of people found above 0.
  std::vector<std::string> keys;
  for (const npcs::NPC& npc : npcs::allNPCs())
    if (levelIn(npc) > 0) keys.push_back(npc.Key);
  for (const std::string& key : keys) {
    (void)events::metaSet(key, kDrunkField, Json(0), true);
    drunkPackage(key);
  }
  return std::optional<Json>(Json(fmt::format("{} sobered up", keys.size())));
}

}  // namespace

// Each limit belongs to the higher word: 45 is "drunk", 44.99 is "buzzed", and anything above 0
// but under 20 is "tipsy".
std::string drunkWord(double level) {
  if (level >= 90) return "wasted";
  if (level >= 70) return "very drunk";
  if (level >= 45) return "drunk";
  if (level >= 20) return "buzzed";
  if (level > 0) return "tipsy";
  return "sober";
}

// The starting level belongs to the actions' items and money, which own the seeded personal rolls.
double drunkStart(const npcs::NPC& npc) { return actions::drunkStart(npc); }

std::pair<Result<void>, double> drunkChange(Change how, double amount, const npcs::NPC& person) {
  // Read before the write, since both the sum and the later comparison of words need the earlier
  // level.
  const double old = levelOf(person.Key);
  const double next = how == Change::Set ? amount : old + amount;
  auto stored = events::metaSet(person.Key, kDrunkField, Json(next), false);
  // On an error the package and the event are skipped, and the caller gets the level from before.
  if (!stored) return {std::unexpected(stored.error()), old};
  drunkPackage(person.Key);
  // Uses what the store reports back, which can differ from the requested sum, and falls back to
  // that sum only when the reply is not a number.
  const double level = stored->is_number() ? stored->get<double>() : next;
  // Compares words, not numbers, so small changes stay quiet: 12 to 22 goes from tipsy to buzzed
  // and raises an event, 22 to 32 stays buzzed and raises none.
  if (drunkWord(level) != drunkWord(old)) {
    events::emitEvent(
        {.Type = "npc_drunkness",
         .Data = {{"name", person.Name}, {"from", drunkWord(old)}, {"to", drunkWord(level)}, {"level", level}},
         .Originator = person.Key,
         .Text = fmt::format("{} is {} now", person.Name, drunkWord(level)),
         .Importance = 2,
         .ShortLived = true,
         .Source = "plugin:drunk"});
  }
  return {Result<void>{}, level};
}

// Acts only when the level and the carried package disagree, so repeated calls for one change do
// no extra work. A snapshot without an ID is skipped.
void drunkPackage(const std::string& personKey) {
  npcs::NPC npc = npcs::npcSnapshot(personKey);
  if (npc.ID.empty()) return;
  const double level = levelIn(npc);
  const bool carries = companions::hasPackage(npc.ID, kDrunkPackage);
  if (level >= kPackageLevel && !carries)
    companions::registerPackage(npc.ID, kDrunkPackage, 0, 0, false, "none", "", "plugin:drunk");
  else if (level < kPackageLevel && carries) companions::unregisterPackage(npc.ID, kDrunkPackage);
}

double drunkChatter(std::string_view personKey) {
  PluginPtr self = pluginByID("drunk");
  if (!self || !pluginEnabled("drunk") || !self->on("chatter")) return 1;
  // Grows evenly from 1 when sober to 2.2 at 100; a level of 50 gives 1.6. The cap keeps a higher
  // reading from going past 2.2.
  return 1 + 1.2 * std::min(100.0, levelOf(personKey)) / 100;
}

void drunkTick(const Plugin& plugin) {
  const SteadyTime now = clock().steadyNow();
  Duration elapsed{};
  {
    std::lock_guard lock(drunkState().mutex);
    SteadyTime& at = drunkState().tickAt;
    // Calls less than ten seconds after the last pass return at once, and their time is not lost
    // because the next pass measures from the last one that ran.
    if (at != SteadyTime{} && now - at < std::chrono::seconds(10)) return;
    elapsed = at == SteadyTime{} ? Duration(std::chrono::seconds(10)) : Duration(now - at);
    // Set before the rate is checked, so time spent at rate 0 is not charged in one go when the
    // rate is raised later.
    at = now;
  }
  const double rate = plugin.num("sober_rate");
  if (rate <= 0) return;
  const double minutes = std::chrono::duration<double>(elapsed).count() / 60;
  const std::string name(kDrunkField);
  std::vector<std::string> crossed;
  {
    // Held for the whole walk, since the levels are changed in place in the records. These writes
    // skip drunkChange, so sobering with time raises no npc_drunkness event here.
    std::lock_guard lock(npcs::storeMutex());
    // Only records with plug-in values can hold a drunkness.
    npcs::changeIndexedHeld(npcs::Indexed::WithMeta, [&](npcs::NPC& npc) {
      auto it = npc.Meta.find(name);
      if (it == npc.Meta.end() || !it->second.is_number()) return;
      const double old = it->second.get<double>();
      if (old <= 0) return;
      const double level = std::max(0.0, round2(old - minutes * rate));
      it->second = level;
      // Notes only people whose level passed 45 in this pass, such as 45.03 to 44.96; the others
      // need no package change.
      if ((old >= kPackageLevel) != (level >= kPackageLevel)) crossed.push_back(npc.Key);
    });
  }
  // Runs after the store lock's scope has ended; drunkPackage takes a new snapshot and so works
  // from the level just written.
  for (const std::string& key : crossed) drunkPackage(key);
}

Plugin drunkPlugin() {
  // The plug-in and key names together spell kDrunkField, which the reads and writes here use, so
  // they must change together.
  events::MetaDef field{.Plugin = "drunk",
                        .Key = "drunkness",
                        .Type = "number",
                        .Default = 0,
                        .Min = 0,
                        .Max = 100,
                        .MinLines = 1,
                        .ClearOnLeave = true,
                        .Description = "How drunk they are: 0 sober, 20 tipsy, 45 drunk, 70 very drunk, 90+ wasted.",
                        .Init = [](const npcs::NPC& npc) { return Json(drunkStart(npc)); }};
  (void)events::metaDefine(std::move(field));
  // Covers level changes that reach the field without drunkChange. The tick edits records directly
  // and so calls drunkPackage itself.
  events::metaOnChange(std::string(kDrunkField), [](const std::string& key) { drunkPackage(key); });
  companions::setPackageDescription(kDrunkPackage, "[DRUNK] you've been drinking: it shows in how you talk");

  Plugin p;
  p.ID = "drunk";
  p.Name = "Drunkness";
  p.Inspired = "Corvane";
  p.Description =
      "How drunk each NPC is (0-100). Drinking raises it; water, food and time bring it down. The drunker people are, "
      "the more talkative, louder, funnier and sloppier they get, with slurred words. Only people who have said a line "
      "get a level, and people Corvane doesn't keep lose it when they leave the area.";
  // The keys are looked up by text elsewhere: "drink" in drinkSetting, "sober_rate" in drunkTick,
  // "slur" in drunkContext and "chatter" in drunkChatter. Renaming one here means renaming it
  // there.
  p.Settings = {
      {.Key = "drink",
       .Label = "One drink adds",
       .Help = "IncreaseDrunkness without an amount adds this much.",
       .Type = "number",
       .Default = 12,
       .Min = 1,
       .Max = 50,
       .Step = 1},
      {.Key = "sober_rate",
       .Label = "Sobering up (points per real minute)",
       .Help = "0 = they stay as drunk as they are until an action changes it.",
       .Type = "number",
       .Default = 0.4,
       .Min = 0,
       .Max = 10,
       .Step = 0.1},
      {.Key = "slur",
       .Label = "Slurred words in what they say",
       .Help =
           "Drunk people write some words slurred (shhure, whaddya, I'm finnne), so the voice says them that way too.",
       .Type = "bool",
       .Default = true},
      {.Key = "chatter",
       .Label = "Drunk people talk more",
       .Help = "The drunker, the likelier they chime in and the more they say.",
       .Type = "bool",
       .Default = true},
  };
  p.Actions = drunkActions;
  p.Tick = drunkTick;
  p.Context = drunkContext;
  p.Status = drunkStatus;
  p.Command = drunkCommand;
  return p;
}

}  // namespace corvane::plugins
