#include "program/companions/install.h"

#include "program/actions/install.h"
#include "program/actions/points.h"
#include "program/base/startup.h"
#include "program/companions/companionpkgs.h"
#include "program/companions/package_task.h"
#include "program/companions/packages.h"
#include "program/companions/restoring.h"
#include "program/companions/together.h"
#include "program/dialogue/install.h"
#include "program/dialogue/narration_points.h"
#include "program/dialogue/points.h"
#include "program/link/messages.h"
#include "program/link/snapshot.h"
#include "program/npcs/phone_points.h"
#include "program/npcs/npchooks.h"
#include "program/persona/points.h"
#include "program/senses/points.h"
#include "program/templates/catalogue_points.h"
#include "program/templates/jinja_value.h"

namespace corvane::companions {
namespace {

// The packages, the Talk package and who is together, as the lower areas ask for them.
void fillPoints() {
  auto& catalogue = templates::cataloguePoints();
  catalogue.packageNames.set([](std::string_view id) { return packageNames(id); });
  catalogue.hasPackage.set([](std::string_view id, const std::string& name) { return hasPackage(id, name); });
  catalogue.packageList.set([](std::string_view id) {
    templates::List out;
    for (const Package& p : packageList(id)) out.push_back(templates::jValue(toJson(p)));
    return out;
  });
  catalogue.companionsOf.set([](const Snapshot& world, std::string_view id) {
    std::vector<std::string> ids;
    for (const Ped& ped : companionsOf(world, id)) ids.push_back(ped.ID);
    return ids;
  });
  auto& dialogue = dialogue::dialoguePoints();
  dialogue.togetherMark.set([](const std::string& pair) { return togetherMark(pair); });
  dialogue.packageText.set([](std::string_view id) { return packageText(id); });
  dialogue.applyTalkPackage.set(
      [](const std::string& person, const std::string& listener) { applyTalkPackage(person, listener); });
  dialogue::narrationPoints().applyTalkPackage.set(
      [](const std::string& person, const std::string& other) { applyTalkPackage(person, other); });
  persona::personaPoints().isTogether.set([](std::string_view a, std::string_view b) { return isTogether(a, b); });
  auto& npcs = npcs::npcPoints();
  npcs.companionPackages.set(
      [](const std::string& id, bool following, bool bodyguard) { companionPackages(id, following, bodyguard); });
  npcs.forgetTogether.set([](const std::string& id) { forgetTogether(id); });
  auto& actions = actions::actionPoints();
  actions.registerPackage.set([](const actions::PackageSpec& p) {
    return registerPackage(p.Actor, p.Name, p.Priority, p.Flags, p.Persistent, p.Behaviour, p.Target, p.Source)
        .has_value();
  });
  actions.unregisterPackage.set(
      [](const std::string& actor, const std::string& name) { return unregisterPackage(actor, name); });
  actions.scheduleRemoval.set([](const std::string& actor, const std::string& name, Duration after) {
    return scheduleRemoval(actor, name, after);
  });
  actions.releaseForAction.set([](const std::string& actor, Duration length) { releaseForAction(actor, length); });
  senses::sensesPoints().releaseForAction.set(
      [](const std::string& actor, Duration length) { releaseForAction(actor, length); });
  npcs::phonePoints().makeCompanion.set(
      [](const std::string& id, const std::string& reason) { return makeCompanion(id, reason); });
  senses::sensesPoints().regroupAfterRespawn.set(
      [](const std::string& reason, double x, double y) { regroupAfterRespawn(reason, x, y); });
  actions.followerTakenOver.set(
      [](const std::string& verb, const std::string& target, const std::string& arg, const npcs::NPC& person) {
        followerTakenOver(verb, target, arg, person);
      });
}

}  // namespace

void install(Program& program) {
  if (!program.firstInstall("companions")) return;
  actions::install(program);

  describeBuiltinPackages();
  fillPoints();
  onHello(HelloStep::RestoreCompanions, "restoreCompanions", [](const HelloMsg&) { restoreCompanions(); });
  registerTask(TaskSlot::RunPackages, "runPackages", [](std::stop_token stop) { runPackages(stop); });
  program.keep(snapshotPoints().observers.connect(
      [](const SnapshotPtr&, const SnapshotPtr& current) {
        if (current) trackTogether(*current);
      },
      SnapshotObserver::TrackTogether));
}

}  // namespace corvane::companions
