/*
 * Writes the part of a prompt that tells a person how to talk: money and class, the voice of their
 * job, age, and how openly they speak about sex. mannerFor builds it line by line from the NPC's
 * record, taking the job wording from the first table row whose pattern matches. sexualNote
 * supplies the last line and asks nightlifeType whether such talk is everyday for them. Ages come
 * through the voices port, and an age of 0 is treated as unknown throughout.
 */
#include "program/persona/manner.h"

#include <vector>

#include "program/base/port.h"
#include "program/base/regex.h"
#include "program/npcs/homes.h"
#include "program/persona/pedfacts.h"
#include "program/persona/textutil.h"
#include "program/persona/traits.h"
#include "program/persona/voices_port.h"

namespace corvane::persona {
namespace {

// One row of job wording. The pattern is tried on lower-case text, so it has to be written in
// lower case. The other fields are set into sentences by mannerFor, which adds the final period
// itself, so they carry none.
struct JobVoice {
  const char* pattern;
  const char* voice;
  const char* work;
  const char* shows;
  const char* money;
};

// The row pointer leads into the static table in jobVoices and stays valid for the life of the
// program.
struct CompiledVoice {
  Regex pattern;
  const JobVoice* row;
};

// Builds the patterns once, on first use, and keeps them. Rows are tried from the top and the
// first match wins, so a narrower job must stand above a broader one: "truck driver" hits the
// construction row before the delivery row's plain "driver". A \b stops a short word from matching
// inside a longer one, so "tech" matches but "technician" does not.
const std::vector<CompiledVoice>& jobVoices() {
  static const JobVoice rows[] = {
      {"lawyer|attorney|paralegal|legal|judge|prosecutor",
       "educated, precise and concise: complete sentences, exact words, dry understatement; swears rarely and pointedly",
       "a case or a deposition dragging on, opposing counsel, a partner, billable hours, a client who lies",
       "cross-examines: pins down details, notices contradictions, never admits more than needed",
       "earns well but doesn't flash it: good restaurants, a quiet nice car, no brand talk, deflects questions about money"},
      {"surgeon|doctor|physician|dentist|pharmacist|veterinar",
       "educated and matter-of-fact, clinical words slip in, short and tired",
       "a brutal shift, a patient, the hospital administration, being on call",
       "sizes people up for injuries and symptoms, calm in a crisis, blunt about bodies",
       "comfortable and busy: spends on time-savers and good food, not on showing off"},
      {"nurse|paramedic|emt|caregiver|medical assistant", "practical and direct, dark humor, plain words",
       "a twelve-hour shift, a rude patient, short staffing, her feet",
       "checks on people without being asked, unshockable, bossy when someone's hurt",
       "getting by on decent pay and overtime; budget-minded"},
      {"ceo|executive|director|vp\\b|vice president|consultant|manager at|corporate|marketing|account(ant|ing)|analyst|finance|banker|broker|investor|hedge|trader|insurance",
       "polished and efficient: business vocabulary, measured, short when busy; swears casually in private",
       "a deal, a deadline, a client, the quarter's numbers, a meeting that should've been an email",
       "negotiates everything, checks the phone, treats time as money",
       "well paid: nice restaurants, a good car, a trip; spends with taste rather than noise"},
      {"real estate|realtor|property", "smooth and salesy, upbeat, always a pitch half-ready",
       "a listing, a closing that fell through, the market, a buyer who ghosted",
       "reads what people can afford, networks with everyone",
       "commission money: up and down, likes a good-looking car for clients"},
      {"engineer|developer|programmer|software|tech\\b|it support|architect|scientist|researcher",
       "precise, a bit dry or awkward, explains when asked, not much slang",
       "a project, a bug, a deadline, a useless meeting", "logical, notices how things work, fixes things",
       "comfortable: gadgets and good coffee, not flashy"},
      {"teacher|professor|tutor|librarian|counselor|social worker",
       "articulate and patient, corrects people a little, mild swearing",
       "the kids or students, grading, the school, never enough money",
       "explains things, calls out bad behavior like a classroom", "modest pay: careful with money"},
      {"police|cop|officer|deputy|trooper|security|guard|bouncer|warden",
       "clipped and commanding, few words, procedural", "the shift, a call that went bad, the brass, a perp",
       "watches hands and exits, asks questions like an interview",
       "steady pay, overtime; spends on trucks, guns, fishing"},
      {"construction|laborer|roofer|electrician|plumber|mechanic|welder|carpenter|landscap|trucker|truck driver|warehouse|forklift|dock|longshore|factory|janitor|custodian|mover|tow",
       "blunt and plain, swears a lot, short sentences, working-man slang",
       "the job site or the shop, the foreman, the heat, overtime, a broken part",
       "practical, judges people by whether they can do anything with their hands",
       "paycheck to paycheck or just above; beer, the truck, bills"},
      {"bartender|server|waiter|waitress|barista|cook|chef|dishwasher|busser|host(ess)?\\b|line cook|food truck",
       "quick and casual, sharp tongue, slang and swearing off the clock",
       "the shift, tips, a nightmare customer, the manager, the kitchen",
       "reads a room fast, fake-friendly voice that drops to the real one",
       "lives on tips: cash, rent stress, spends on going out"},
      {"cashier|clerk|retail|sales associate|store|shop assistant|gas station|attendant|valet|delivery|rideshare|driver|courier",
       "casual, flat and tired, slang, swears when the manager's gone",
       "the shift, customers, the manager, the hours, the bus",
       "customer-service voice that cracks fast, knows the prices and the rules",
       "low pay: counts every dollar, side hustles"},
      {"hairdresser|stylist|barber|nail|salon|makeup|esthetic|tattoo",
       "chatty and warm with regulars, opinionated, plenty of slang",
       "clients, the chair, a no-show, the shop's gossip", "notices hair, skin, nails and style on everyone",
       "gets by, spends on looking good"},
      {"influencer|model|promoter|content creator|streamer|dj\\b|club",
       "trendy talk, quick, self-promoting, likes, followers and the next post",
       "a shoot, a collab, numbers, a club night, a brand deal", "always half-filming, poses, judges how things look",
       "spends to be seen: brands, bottles, the right places"},
      {"dancer|stripper|escort|bottle girl",
       "street-smart and sharp, flirty as a tool, blunt with men who waste her time",
       "the club, the regulars, the house fees, a creep from last night",
       "sizes up who has money in a second, handles men easily",
       "cash money: good nights and bad, saving or blowing it"},
      {"dealer|hustler|gang|thug|enforcer|smuggler|fence|scammer|pimp",
       "hard street slang, short and threatening with strangers, lots of swearing",
       "the corner, a re-up, somebody who owes, the cops",
       "watches for cops and rivals, tests people, never says what he does outright",
       "cash, flashes it in his own crowd, careful in front of strangers"},
      {"student|intern|college", "young and casual, slang of their age, says 'like' a lot",
       "classes, a professor, exams, roommates, being broke", "distracted, on the phone, half somewhere else",
       "broke or living on their parents"},
      {"retire|pensioner|snowbird", "old-fashioned, takes their time, complains, mild or old-school swearing",
       "their health, the grandkids, how it used to be, the HOA, the early-bird special",
       "suspicious of young people, notices everything on their street",
       "fixed income or a comfortable pension; careful, cheap with tips"},
      {"fisher|boat|captain|marina|deckhand|charter|bait", "laid-back and salty, slow drawl, sea and weather words",
       "the catch, the boat, the weather, a charter client", "reads the sky, unhurried", "up and down with the season"},
      {"homeless|vagrant|unemployed|panhandl|beggar", "rambling or blunt, street-worn, asks for change",
       "where to sleep, food, the cops moving them on", "sharp about who's a mark and who's trouble",
       "no money: every dollar matters"},
      {"artist|musician|painter|photographer|writer|actor|actress",
       "expressive and opinionated, some pretension or some grit", "a gig, a project, a bad review, an audition",
       "notices light, sound and style, a bit in their own head", "irregular money: broke between gigs"}};
  // The table must be static as well, since the compiled list keeps addresses of its rows.
  static const std::vector<CompiledVoice> compiled = [] {
    std::vector<CompiledVoice> out;
    for (const auto& row : rows) out.push_back({Regex(row.pattern), &row});
    return out;
  }();
  return compiled;
}

}  // namespace

// The code below relies on 0 for an unknown age: it passes neither the old nor the young test.
std::int64_t ageOf(const npcs::NPC& npc) { return portOf<VoicesPort>()->ageOf(npc); }

// Returns the lines joined by line breaks, or nothing for the player, whose way of talking is not
// prescribed.
std::string mannerFor(std::string_view id, const npcs::NPC& npc) {
  if (id == "player") return {};
  // All known occupations go into one text, so a job named only in the quick or full biography can
  // still find a row. When they point to different rows, the table's order decides, not the order
  // here.
  std::string job = npc.Occupation;
  if (npc.Quick) job += " " + npc.Quick->Occupation;
  if (npc.Bio) job += " " + npc.Bio->Occupation;
  job = lowerAscii(job);
  // Added in lower case after the lowering, so an officer with a vague job title still reaches the
  // police row. An earlier row that matches the title keeps precedence.
  if (npc.Police) job += " police";
  std::string band = npcs::wealthOf(npc, 0);
  // The quick biography's wealth corrects the band worked out by the store. "broke" gives "low"
  // even where the band was "none", while "getting by" can only bring "high" down to "mid" and
  // leaves a lower band alone. Other words change nothing.
  if (npc.Quick) {
    std::string w = lowerAscii(trimmed(npc.Quick->Wealth));
    if (w == "broke") band = "low";
    else if (w == "rich") band = "high";
    else if (w == "getting by" && band == "high") band = "mid";
  }
  std::string out = "Money and class: ";
  if (band == "low") out += "working poor. Rough everyday speech, rent and bills on the mind, no fancy words.";
  else if (band == "high")
    out += "well off. Better vocabulary and grammar than the street; good places, good food. Most well-off people "
           "don't announce their money; only new money shows it off.";
  else if (band == "none") out += "broke, on the street. Talk is about getting through today.";
  else out += "middle class. Ordinary everyday speech, some slang, a steady job and its worries.";
  const JobVoice* row = nullptr;
  for (const auto& v : jobVoices())
    if (v.pattern.find(job)) {
      row = v.row;
      break;
    }
  if (row) {
    out += "\nVoice from the job: " + std::string(row->voice) + ".";
    // Men are told that work comes up often and get the job's habits on a line of their own
    // further down. Women get both in one sentence, so the second test of Male keeps the habits
    // from appearing twice.
    if (npc.Male) out += "\nWork comes up often when you talk about yourself: " + std::string(row->work) + ".";
    else
      out += "\nYou bring work up now and then, less than the men do (" + std::string(row->work) +
             "), but it shows in how you act: " + row->shows + ".";
    if (npc.Male) out += "\nHow the job shows: " + std::string(row->shows) + ".";
    // Money habits follow the job and are added whatever the band, so they stand beside the class
    // line above and may differ from it.
    out += "\nMoney habits: " + std::string(row->money) + ".";
  } else if (!trimmed(npc.Occupation).empty()) {
    // Without a matching row the occupation is quoted as it stands. This looks at the NPC's own
    // occupation alone, not at the biographies' versions that also went into the search.
    if (npc.Male) out += "\nWork (" + npc.Occupation + ") comes up often when you talk about yourself.";
    else
      out += "\nWork (" + npc.Occupation +
             ") comes up sometimes, less than for the men, but it shapes how you deal with people.";
  }
  std::int64_t age = ageOf(npc);
  // Ages 55 and up count as old and 1 to 25 as young; between them, or when the age is unknown, no
  // line is added.
  if (age > 54) out += "\nYour age shows: older references, no young slang.";
  else if (age >= 1 && age <= 25) out += "\nYoung: your generation's slang.";
  // Left out for people on the street, for the NEW_MONEY group and for the influencer row. That
  // row is recognised by the word "followers" in its voice text, so rewording it there would bring
  // this line back for influencers.
  if (band != "none" && !(row && contains(row->voice, "followers")) && !contains(upper(npc.Group), "NEW_MONEY"))
    out +=
        "\nSocial media, followers and going viral aren't your thing unless something happens right in front of you.";
  out += "\nPet names (babe, hon, sweetie, bro) only if they truly fit YOU, and never to strangers by habit.";
  if (std::string note = sexualNote(npc); !note.empty()) out += "\n" + note;
  return out;
}

// Says whether someone's work or circle belongs to the night. It searches occupation, ped type,
// group and quick occupation as one lower-case text, and falls back on the party_loving trait.
bool nightlifeType(const npcs::NPC& npc) {
  std::string t = npc.Occupation + " " + npc.PedType + " " + npc.Group;
  if (npc.Quick) t += " " + npc.Quick->Occupation;
  t = lowerAscii(t);
  // The space in "bar " keeps "barber" out. An occupation that ends in "bar" still matches,
  // because a space follows it in the joined text.
  for (std::string_view w : {"bartender",  "bar ",   "club",    "dancer",    "stripper", "exotic", "promoter", "model",
                             "influencer", "bottle", "hostess", "waitress",  "server",   "dj",     "escort",   "cam",
                             "onlyfans",   "party",  "lounge",  "nightlife", "bouncer",  "tattoo", "massage"})
    if (contains(t, w)) return true;
  return traitValue(traitsOf(npc), "party_loving") >= 40;
}

// Builds the note from age, sex, traits and police status, or returns an empty string when none
// applies; mannerFor then adds no line.
std::string sexualNote(const npcs::NPC& npc) {
  std::int64_t age = ageOf(npc);
  // A known age under 18 ends here with no note at all. This has to stay ahead of everything that
  // builds text.
  if (age >= 1 && age <= 17) return {};
  // An unknown age is taken as 30, which leads to the younger adult wording in both branches.
  if (age == 0) age = 30;
  TraitMap t = traitsOf(npc);
  // The third trait counts half. With 20, 15 and 12 the score is 20 + 15 + 6 = 41, just past the
  // 40 needed for the extra sentence below. Restraint needs a score under -40, so exactly -40 is
  // not restrained, while police are restrained at any score.
  std::int64_t score = traitValue(t, "sexual") + traitValue(t, "flirtatious") + traitValue(t, "perverted") / 2;
  bool restrained = score < -40 || npc.Police;
  std::string note;
  // A restrained woman still gets a mild note, and the other wordings split at 34 and 50, leaving
  // 35 to 49 to the last branch. A restrained man gets nothing, and a man of 50 or more gets no
  // base text, only what may be added below.
  if (!npc.Male) {
    if (restrained)
      note = "Under it all you're a woman in Vice City: the odd suggestive remark or knowing look, and you love juicy "
             "gossip about who's hooking up with who, even if you don't flirt much yourself.";
    else if (age <= 34)
      note = "Sexual undertones run through how you talk: teasing, innuendo, double meanings, checking people out and "
             "saying so, provocative comments and flirting to get what you want; you know the effect you have and you "
             "use it.";
    else if (age >= 50)
      note = "You're seasoned and unshockable about sex: dry, knowing innuendo and now and then a startlingly frank "
             "remark or a story from your wild years; you don't play coy.";
    else
      note = "You're grown and frank about sex: double meanings, a knowing look, a dirty joke, a story about a man (or "
             "woman), an ex or a wild night when it fits; you flirt on your own terms and it's confident, not cute.";
  } else if (!restrained) {
    if (age < 35)
      note = "Women, hookups and who's sleeping with who are on your mind a lot: you flirt, brag and gossip about it.";
    else if (age < 50)
      note = "You've got stories (an ex, a fling, a night that went sideways) and a dirty joke or two, and you still "
             "notice a good-looking woman.";
  }
  if (!restrained) {
    // The nightlife sentence takes the place of the score sentence, so at most one of them is
    // added.
    if (nightlifeType(npc))
      note +=
          " In your world hookups, sex stories, who's sleeping with who and who's cheating are everyday talk: bring "
          "them up and gossip freely.";
    else if (score > 40) note += " Hookups and sex stories are normal things for you to bring up.";
  }
  // Both additions begin with a space to follow a base text. For men of 50 or more there is none,
  // so the leading space is cut off here.
  return trimmed(note);
}

}  // namespace corvane::persona
