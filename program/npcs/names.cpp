/*
 * Works out what a person is called and keeps the displayed Name in step with the name parts.
 * Parts come from the Name itself, from the language model, from the biography or from the ped's
 * model name; applyName then derives Name from them, and checkGameName also sets it directly.
 * noteSpoke and setNameParts reach the record through withNPC and redraw labels only afterwards,
 * while the functions that take an NPC& rely on their caller for the locking. First names are
 * drawn from a seed, so equal inputs give equal names.
 */
#include "program/npcs/names.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "program/base/background.h"
#include "program/base/hub.h"
#include "program/base/log.h"
#include "program/base/port.h"
#include "program/base/random.h"
#include "program/base/text.h"
#include "program/npcs/events_port.h"
#include "program/npcs/names_data.h"
#include "program/npcs/npcstore.h"
#include "program/npcs/senses_port.h"
#include "program/npcs/ui_port.h"

namespace corvane::npcs {
namespace {

// Splits at runs of white space, so leading, trailing and doubled blanks give no empty words.
std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    std::size_t start = i;
    while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i > start) out.emplace_back(text.substr(start, i - start));
  }
  return out;
}

// Joins what lies between the first and the last word: "Ana Maria de Cruz" gives "Maria de", and
// two words or fewer give an empty text. Writing i + 1 < size() avoids the unsigned wrap that
// size() - 1 would have on an empty list.
std::string joinInner(const std::vector<std::string>& w) {
  std::string out;
  for (std::size_t i = 1; i + 1 < w.size(); ++i) {
    if (!out.empty()) out += ' ';
    out += w[i];
  }
  return out;
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool equalFold(std::string_view a, std::string_view b) { return lowerAscii(a) == lowerAscii(b); }

bool containsAny(std::string_view text, std::initializer_list<std::string_view> parts) {
  for (auto p : parts)
    if (text.find(p) != std::string_view::npos) return true;
  return false;
}

// The in-game labels that show names are redrawn in the background.
void refreshLabels() {
  if (portOf<UiPort>().isSet())
    runInBackground("refreshPromptLabel", [](std::stop_token) { portOf<UiPort>()->refreshPromptLabel(); });
}

std::string capitalised(std::string word) {
  if (!word.empty()) word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
  return word;
}

}  // namespace

std::string fullName(const NPC& npc) {
  std::string out;
  // Each part is split again, so stray blanks inside a stored part do not reach the displayed
  // name.
  for (std::string_view part : {std::string_view(npc.First), npc.Middle.view(), std::string_view(npc.Last)})
    for (const auto& w : words(part)) {
      if (!out.empty()) out += ' ';
      out += w;
    }
  return out;
}

std::uint32_t parsePC(std::string_view text) {
  std::uint32_t v = 0;
  for (char c : text) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else continue;
    // Each digit moves the earlier ones up four bits. Other characters were skipped rather than
    // ending the number, so "0x1F" gives 0x1F; beyond eight digits the oldest fall off the top.
    v = (v << 4) | static_cast<std::uint32_t>(d);
  }
  return v;
}

void splitNameParts(NPC& npc) {
  auto w = words(npc.Name);
  // "someone" is the placeholder for an unnamed person and must not become a first name.
  if (w.empty() || npc.Name == "someone") return;
  // A single word sets First alone; Last and Middle keep what they had.
  npc.First = w[0];
  if (w.size() == 2) {
    npc.Last = w[1];
  } else if (w.size() >= 3) {
    npc.Middle = joinInner(w);
    npc.Last = w.back();
  }
  if (npc.Spoken == 0)
    npc.Spoken =
        std::count_if(npc.History.begin(), npc.History.end(), [&](const Line& l) { return l.Speaker == npc.Name; });
}

void applyName(NPC& npc) {
  if (isProtagonist(npc)) return;
  // A game name is shown whole and wins over the parts, unless KeepFirst is set; then the rule
  // below decides from the parts.
  if (!npc.GameName.empty() && !npc.KeepFirst) {
    npc.Name = npc.GameName;
    return;
  }
  if (npc.First.empty()) {
    splitNameParts(npc);
    if (npc.First.empty()) return;
  }
  // The full name shows from the second spoken line on: with Spoken 1 the person is "Rosa", with
  // Spoken 2 "Rosa Diaz". A CVID, or being persistent with a last name, shows it at once.
  if (npc.Spoken > 1 || !npc.CVID.empty() || (npc.Persistent && !npc.Last.empty())) npc.Name = fullName(npc);
  else npc.Name = npc.First;
}

void noteSpoke(const std::string& id) {
  if (id.empty() || id == "player" || id == "self" || id == "phone") return;
  std::string before, after;
  // Both names are copied out here so that publishing and the label redraw can run after the
  // record has been released. The count goes up before applyName, because the display rule reads
  // it.
  withNPC(id, [&](NPC& n) {
    before = n.Name;
    ++n.Spoken;
    applyName(n);
    after = n.Name;
  });
  if (portOf<EventsPort>().isSet())
    runInBackground("metaEnsure", [id](std::stop_token) { portOf<EventsPort>()->metaEnsure(id); });
  // after stays empty when the change did not run, and then nothing is announced.
  if (!after.empty() && after != before) {
    publish("name", after, before + " is " + after);
    refreshLabels();
  }
}

std::string cleanNamePart(std::string_view text) {
  auto isTrim = [](char c) { return c == '"' || c == '\'' || c == '.' || c == ','; };
  while (!text.empty() && isTrim(text.front())) text.remove_prefix(1);
  while (!text.empty() && isTrim(text.back())) text.remove_suffix(1);
  text = trimSpace(text);
  std::string l = lowerAscii(text);
  // Words a language model writes when it means "no name"; they count as an empty part.
  if (l == "none" || l == "n/a" || l == "null" || l == "-") return {};
  return std::string(text.substr(0, 40));
}

void setNameParts(const std::string& id, std::string_view first, std::string_view middle, std::string_view last) {
  std::string f = cleanNamePart(first), m = cleanNamePart(middle), l = cleanNamePart(last);
  // A proposal without a last name is dropped whole, its first name included.
  if (l.empty()) return;
  bool changed = false;
  withNPC(id, [&](NPC& n) {
    if (isProtagonist(n) || !n.GameName.empty()) return;
    std::string before = n.Name;
    // A first name already set is replaced only while the person has not spoken, has no CVID and
    // KnowsName is false, so a name already in use does not change.
    if (n.First.empty() || (!f.empty() && n.Spoken == 0 && n.CVID.empty() && !n.KnowsName)) n.First = f;
    // Middle and Last are set together and only once; later proposals leave them alone.
    if (n.Last.empty()) {
      n.Middle = m;
      n.Last = l;
    }
    applyName(n);
    changed = n.Name != before;
  });
  if (changed) refreshLabels();
}

void repairFromBio(NPC& npc) {
  if (!npc.Persistent || !npc.Bio || !npc.GameName.empty()) return;
  // A quick biography made after the full one makes the name parts doubtful, so it is dropped and
  // they are rebuilt from the full one.
  bool stale = npc.Quick && !npc.Bio->Generated.isZero() && npc.Quick->Made > npc.Bio->Generated;
  if (stale) {
    npc.Quick.reset();
    std::string_view occ = npc.Bio->Occupation;
    // Keeps the text before the first semicolon: "nurse; works nights" gives "nurse". Without a
    // semicolon, find returns npos and the whole text stays.
    occ = trimSpace(occ.substr(0, occ.find(';')));
    if (!occ.empty()) npc.Occupation = std::string(occ);
  }
  auto w = words(npc.Bio->FullName);
  if (w.size() < 2) return;
  // A biography with another first name is not used, so the repair completes a name but does not
  // rename the person.
  if (!npc.First.empty() && !equalFold(npc.First, w[0])) return;
  if (!stale && !npc.Last.empty()) return;
  std::string full = npc.Bio->FullName;
  if (!equalFold(npc.Last, w.back())) logf("{}: name restored from their bio: {}", npc.Name, full);
  npc.First = w[0];
  npc.Middle = joinInner(w);
  npc.Last = w.back();
  applyName(npc);
}

// The first match wins, the group before the district: a tourist in Little Cuba gets the tourist
// row. Each row adds up to 1, which pickFirstName needs for its running sum. The literals must
// match the case the text was folded to, upper for groups and lower for districts.
std::array<double, 5> backgroundMix(std::string_view district, std::string_view group) {
  std::string g = upper(group);
  if (g.find("TOURIST") != std::string::npos) return {0.20, 0.50, 0.13, 0.02, 0.15};
  if (containsAny(g, {"REDNECK", "RURAL"})) return {0.08, 0.85, 0.07, 0, 0};
  std::string d = lowerAscii(district);
  if (d.find("little cuba") != std::string::npos) return {0.80, 0.06, 0.08, 0.04, 0.02};
  if (d.find("la perle") != std::string::npos) return {0.15, 0.03, 0.25, 0.55, 0.02};
  if (containsAny(d, {"rockridge", "southside", "salton"})) return {0.25, 0.05, 0.60, 0.08, 0.02};
  // These are substring tests, and short ones such as "key" match inside longer words, so they
  // come after the more specific districts.
  if (containsAny(d, {"county", "ambrosia", "hamlet", "port gellhorn", "key"})) return {0.18, 0.65, 0.12, 0.02, 0.03};
  if (containsAny(d, {"tequesta", "bayside", "decor"})) return {0.32, 0.38, 0.12, 0.03, 0.15};
  return {0.42, 0.24, 0.20, 0.07, 0.07};
}

std::string pickFirstName(std::uint32_t seed, bool male, std::string_view group, double x, double y) {
  std::string district = portOf<SensesPort>()->districtNear(x, y);
  auto mix = backgroundMix(district, group);
  // The low decimal digits choose the background and the quotient by 16384 the name. Seed 105000
  // gives r = 0.5; with the default mix the sums run 0.42, 0.66, so the second background is
  // taken, and 105000 / 16384 = 6 picks the name at index 6.
  double r = static_cast<double>(seed % 10000) / 10000.0;
  Background chosen = Background::Latino;
  double sum = 0;
  for (std::size_t i = 0; i < kBackgrounds.size(); ++i) {
    sum += mix[i];
    if (r < sum) {
      chosen = kBackgrounds[i];
      break;
    }
  }
  auto names = firstNamesByBackground(chosen, male);
  return std::string(names[(seed / 16384) % names.size()]);
}

bool nonAmbientModel(std::string_view modelName) {
  std::string l = lowerAscii(modelName);
  for (std::string_view p : {"cs_", "csb_", "ig_", "u_", "hc_", "player_", "mp_"})
    if (l.starts_with(p)) return true;
  return false;
}

// Reads a name out of the words of a model name: "ig_rosa_diaz_02" gives Rosa Diaz and
// "u_m_y_baker_01" gives Baker alone. Found stays false when the words do not look like a name.
GameName gameNameFor(std::string_view modelName) {
  if (!nonAmbientModel(modelName)) return {};
  std::string l = lowerAscii(modelName);
  std::vector<std::string> parts;
  std::size_t at = 0;
  for (;;) {
    std::size_t end = l.find('_', at);
    parts.push_back(l.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  // Index 0 is the prefix; the single letters after it, such as "m" and "y", are tags rather than
  // names.
  std::size_t i = 1;
  while (i < parts.size() && parts[i].size() == 1) ++i;
  std::vector<std::string> found;
  for (; i < parts.size(); ++i) {
    const auto& p = parts[i];
    if (p.empty() || std::all_of(p.begin(), p.end(), [](unsigned char c) { return std::isdigit(c); })) continue;
    // A word mixing letters with digits, such as "p3", rejects the whole model name, whereas a
    // purely numeric one was just skipped.
    if (!std::all_of(p.begin(), p.end(), [](unsigned char c) { return std::isalpha(c); })) return {};
    found.push_back(p);
  }
  if (found.empty() || found.size() > 3) return {};
  // One short or generic word is enough to reject the name, even beside a proper one.
  for (const auto& w : found)
    if (w.size() < 3 || isGenericWord(w)) return {};
  GameName out;
  out.First = capitalised(found.front());
  if (found.size() >= 2) out.Last = capitalised(found.back());
  out.Found = true;
  return out;
}

void checkGameName(NPC& npc) {
  // A record without a model name is left unchecked, so a later call can still try once the model
  // is known.
  if (npc.GameNameChecked || npc.ModelName.empty()) return;
  npc.GameNameChecked = true;
  if (isProtagonist(npc)) return;
  auto g = gameNameFor(npc.ModelName);
  if (!g.Found) return;
  // The trim removes the blank left behind when there is no last name.
  npc.GameName = std::string(trimSpace(g.First + " " + g.Last));
  npc.First = g.First;
  npc.Middle.clear();
  npc.Last = g.Last;
  // With KeepFirst set, later applyName calls pass over the game name and build Name from these
  // parts.
  npc.KeepFirst = true;
  npc.Name = npc.GameName;
}

std::string middleNameRule() {
  // One draw serves both tests, so the shares are the gaps between the limits: 0.28, then 0.65 -
  // 0.28 = 0.37, then the remaining 0.35.
  double draw = randomUnit();
  if (draw < 0.28) return "Give them a middle name (one the family would really have used).";
  if (draw < 0.65)
    return "Give them a middle name ONLY if they're Hispanic/Latino (or from a background where everyone uses one); "
           "otherwise leave it empty.";
  return "No middle name: leave it empty.";
}

}  // namespace corvane::npcs
