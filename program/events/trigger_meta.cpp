// Per-person plug-in fields: definitions, checking values, and the values in the NPC records.
#include "program/events/trigger_meta.h"

#include <cmath>
#include <cstdlib>
#include <set>

#include <fmt/format.h>

#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/events/plugins_port.h"
#include "program/link/snapshot.h"
#include "program/npcs/npcstore.h"
#include "program/sessionlog/doclog.h"
#include "program/templates/jinja_value.h"

namespace corvane::events {
namespace {

// The definitions and hooks are shared by the whole program. The mutex isn't recursive, so nothing
// called while it is held may come back into a function that locks it.
MetaTable& table() { return part<MetaTable>(); }

// The full name joins plugin and key with a dot. If dots were allowed inside, plugin "a.b" with
// key "c" and plugin "a" with key "b.c" would both become "a.b.c".
bool usableName(std::string_view name) {
  return !name.empty() && name.find('.') == std::string_view::npos &&
         name.find_first_of(" \t\r\n\v\f") == std::string_view::npos;
}

// A decimal number at the start of a text (sign, digits, point, exponent); text after it is ignored.
std::optional<double> leadingNumber(std::string_view text) {
  std::size_t k = 0;
  auto digitsAt = [&](std::size_t& i) {
    std::size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i - start;
  };
  if (k < text.size() && (text[k] == '+' || text[k] == '-')) ++k;
  std::size_t digits = digitsAt(k);
  if (k < text.size() && text[k] == '.') {
    ++k;
    digits += digitsAt(k);
  }
  // At least one digit is needed before or after the point: "5." and ".5" are numbers, "-" and "."
  // are not.
  if (digits == 0) return std::nullopt;
  std::size_t end = k;
  if (k < text.size() && (text[k] == 'e' || text[k] == 'E')) {
    std::size_t e = k + 1;
    if (e < text.size() && (text[e] == '+' || text[e] == '-')) ++e;
    // The exponent is taken only when digits follow it: "3e2x" reads as 300, while "3e" and "3e+"
    // stop before the e and read as 3.
    if (digitsAt(e) > 0) end = e;
  }
  // The copy ends where the scan ended, so strtod can't read further than the rules above allow:
  // "0x10" gives 0, not 16.
  std::string number(text.substr(0, end));
  if (number[0] == '+') number.erase(0, 1);
  // Out of range is infinity (refused by the caller) or, for tiny numbers, zero.
  return std::strtod(number.c_str(), nullptr);
}

// A string is passed on without quotes and lists and objects become JSON text, so a text field can
// take whatever value it is given.
std::string plainText(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return "";
  if (value.is_array() || value.is_object()) return dumpJson(value);
  return templates::jString(templates::jValue(value));
}

bool persistent(const npcs::NPC& npc) { return !npc.CVID.empty() || npc.Persistent; }

}  // namespace

Result<std::string> metaDefine(MetaDef def) {
  // Cleaned before the check and before the name is built, so " Drunk " and "drunk" define the
  // same plug-in.
  def.Plugin = lowerAscii(trimSpace(def.Plugin));
  def.Key = std::string(trimSpace(def.Key));
  if (!usableName(def.Plugin) || !usableName(def.Key)) return fail("plugin and key are needed, without dots or spaces");
  if (def.Type.empty()) def.Type = "number";
  if (def.Type != "number" && def.Type != "bool" && def.Type != "text") return fail("type is number, bool or text");
  if (def.Type == "number" && def.Max != 0 && def.Min > def.Max) return fail("max is below min");
  // Built before def is moved into the table. Defining the same name again replaces the
  // definition; values already in the NPC records aren't touched.
  std::string name = def.fullName();
  std::lock_guard lock(table().mutex);
  table().defs.insert_or_assign(name, std::move(def));
  return name;
}

std::optional<MetaDef> metaDefOf(std::string_view fullName) {
  std::lock_guard lock(table().mutex);
  auto it = table().defs.find(std::string(fullName));
  if (it == table().defs.end()) return std::nullopt;
  return it->second;
}

std::vector<MetaDef> metaDefs() {
  std::lock_guard lock(table().mutex);
  std::vector<MetaDef> out;
  for (const auto& [name, def] : table().defs) out.push_back(def);
  return out;
}

// There is one hook per field: registering again replaces the earlier one. The field doesn't have
// to be defined yet.
void metaOnChange(const std::string& fullName, std::function<void(const std::string& personKey)> fn) {
  std::lock_guard lock(table().mutex);
  table().hooks[fullName] = std::move(fn);
}

void metaChanged(const std::string& fullName, const std::string& personKey) {
  // The hook is copied under the lock and called after it is released, so it may itself call
  // metaDefOf or metaOnChange without a deadlock.
  std::function<void(const std::string&)> fn;
  {
    std::lock_guard lock(table().mutex);
    if (auto it = table().hooks.find(fullName); it != table().hooks.end()) fn = it->second;
  }
  if (fn) fn(personKey);
}

Result<Json> metaClean(const Json& value, const MetaDef& def) {
  const std::string name = def.fullName();
  if (def.Type == "bool") {
    if (value.is_boolean()) return value;
    if (value.is_number()) return Json(value.get<double>() != 0);
    if (value.is_string()) {
      const auto& s = value.get_ref<const std::string&>();
      // Just these exact spellings mean true; any other text is stored as false instead of being
      // refused.
      return Json(s == "true" || s == "1" || s == "yes");
    }
    return fail(name + " is true or false");
  }
  if (def.Type == "number") {
    double v = 0;
    if (value.is_number()) v = value.get<double>();
    else if (value.is_boolean()) v = value.get<bool>() ? 1 : 0;
    else if (value.is_string()) {
      // Trimmed first, because leadingNumber doesn't skip leading spaces and would refuse " 5".
      auto n = leadingNumber(trimSpace(value.get_ref<const std::string&>()));
      if (!n) return fail(name + " is a number");
      v = *n;
    } else {
      return fail(name + " is a number");
    }
    // Both limits at 0 mean no range. With 0 to 10, a value of 12 becomes 10 and -3 becomes 0; an
    // infinity is brought to the nearest limit here and so passes the check below.
    if (def.Min != 0 || def.Max != 0) v = std::max(std::min(v, def.Max), def.Min);
    // Two decimals are kept: 0.125 becomes 12.5, rounds to 13 and is stored as 0.13.
    v = std::round(v * 100) / 100;  // halves away from zero
    // Checked after the rounding, since multiplying by 100 can itself overflow: 1e307 without
    // limits ends up here as infinity.
    if (!std::isfinite(v)) return fail(name + " is a number");
    return Json(v);
  }
  return Json(plainText(value));
}

std::pair<Json, bool> metaGet(std::string_view personKey, std::string_view fullName) {
  auto npc = npcs::npcSnapshot(personKey);
  // A stored value is returned even when its field is no longer defined; the definition is asked
  // only for the default.
  if (auto it = npc.Meta.find(std::string(fullName)); it != npc.Meta.end()) return {it->second, true};
  auto def = metaDefOf(fullName);
  return {def ? def->Default : Json(nullptr), false};
}

Result<Json> metaSet(std::string_view personKey, std::string_view fullName, const Json& value, bool force) {
  auto def = metaDefOf(fullName);
  if (!def) return fail(fmt::format("no field {} (define it first)", fullName));
  if (!npcs::getNPC(personKey)) return fail(fmt::format("no NPC {}", personKey));
  const std::string name(fullName);
  // Null removes the value, so the field falls back to its default. This comes before the
  // spoken-lines check, so a removal needs neither enough lines nor force.
  if (value.is_null()) {
    npcs::withNPC(personKey, [&](npcs::NPC& npc) { npc.Meta.erase(name); });
    return Json(nullptr);
  }
  auto npc = npcs::npcSnapshot(personKey);
  // force skips this threshold only; the value is still cleaned and limited below. The change hook
  // isn't run from here, a caller has to use metaChanged for that.
  if (!force && def->MinLines > 0 && npc.Spoken < def->MinLines)
    return fail(fmt::format("{} hasn't said {} line(s) yet", npc.Name, def->MinLines));
  Json cleaned = TRY(metaClean(value, *def));
  npcs::withNPC(personKey, [&](npcs::NPC& record) { record.Meta[name] = cleaned; });
  return cleaned;
}

// Gives a person the first values of fields they don't have yet. Values already stored are left
// alone, so it can be called again, for example after more lines were spoken.
void metaEnsure(std::string_view personKey) {
  std::vector<MetaDef> defs = metaDefs();
  if (defs.empty()) return;
  // Whether built-in plug-ins are on is asked before the store lock is taken.
  std::map<std::string, bool> pluginOn;
  for (const auto& def : defs)
    if (!pluginOn.contains(def.Plugin))
      pluginOn[def.Plugin] = portOf<PluginsPort>()->pluginEnabled(def.Plugin).value_or(true);
  npcs::withNPC(personKey, [&](npcs::NPC& npc) {
    for (const auto& def : defs) {
      const std::string name = def.fullName();
      // A null default means there is no first value, and it also keeps Init from running: a
      // definition with Init needs some default that isn't null.
      if (!pluginOn[def.Plugin] || npc.Spoken < def.MinLines || def.Default.is_null() || npc.Meta.contains(name))
        continue;
      // The definitions come in full-name order, so the copy given to Init already holds the
      // values this loop stored for earlier names. The result is stored as it is, without
      // metaClean.
      npc.Meta[name] = def.Init ? def.Init(npcs::NPC(npc)) : def.Default;
    }
  });
}

int metaSweep() {
  auto world = currentWorld();
  // Without a snapshot nobody would be found in the area and every passer-by would lose their
  // values, so nothing is done.
  if (!world) return 0;
  std::set<std::string, std::less<>> living;
  for (const auto& p : world->Peds)
    if (!p.Dead) living.insert(p.ID);
  // The names are copied in a block of their own, so the table's lock is released before the
  // store's lock is taken below.
  std::vector<std::string> names;
  {
    std::lock_guard lock(table().mutex);
    for (const auto& [name, def] : table().defs)
      if (def.ClearOnLeave) names.push_back(name);
  }
  if (names.empty()) return 0;
  int removed = 0;
  {
    std::lock_guard lock(npcs::storeMutex());
    npcs::changeIndexedHeld(npcs::Indexed::WithMeta, [&](npcs::NPC& npc) {
      // People the store keeps hold on to their values even when they are out of the area.
      if (persistent(npc)) return;
      // A record without an entity id can't be found among the living and is treated as having
      // left.
      if (!npc.ID.empty() && living.contains(npc.ID)) return;
      // erase gives 1 or 0, so the total counts values, not people: two fields cleared for one
      // person add 2.
      for (const auto& name : names) removed += static_cast<int>(npc.Meta.erase(name));
    });
  }
  if (removed > 0) docWrite("meta", fmt::format("cleared {} plugin value(s) of people who left the area", removed));
  return removed;
}

bool metaPersonKnown(std::string_view personKey) { return npcs::getNPC(personKey) != nullptr; }

Json metaOf(std::string_view personKey) {
  std::map<std::string, Json> values;
  // For an unknown person the map stays empty, and the list still shows each field with its
  // default.
  if (auto live = npcs::getNPC(personKey)) values = npcs::npcSnapshot(personKey).Meta;
  Json out = Json::array();
  std::set<std::string> defined;
  for (const auto& def : metaDefs()) {
    const std::string name = def.fullName();
    defined.insert(name);
    auto it = values.find(name);
    // "set" tells a stored value from a default, even when the two are equal.
    out.push_back({{"field", name},
                   {"plugin", def.Plugin},
                   {"key", def.Key},
                   {"type", def.Type},
                   {"value", it != values.end() ? it->second : def.Default},
                   {"set", it != values.end()},
                   {"min", def.Min},
                   {"max", def.Max},
                   {"description", def.Description},
                   {"min_lines", def.MinLines},
                   {"clear_on_leave", def.ClearOnLeave}});
  }
  // Values left in the record after their definition is gone are listed last, so they remain
  // visible.
  for (const auto& [name, value] : values)
    if (!defined.contains(name))
      out.push_back(
          {{"field", name}, {"value", value}, {"set", true}, {"description", "(no field defined for it now)"}});
  return out;
}

}  // namespace corvane::events
