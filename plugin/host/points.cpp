/*
 * Keeps a fixed table of area listers, walks it in the order they registered, and turns filler
 * values into log text.
 */
#include "plugin/host/points.h"

namespace corvane::plugin {
namespace {

constexpr int kListers = 8;
PointLister listers[kListers] = {};

// Indexed by the Filler value, so entries must keep the enum's order.
constexpr const char* kFillerNames[static_cast<int>(Filler::Count)] = {
    "the game-memory readers",         "the companions",
    "spawning, driving and weapons",   "the game voices and faces",
    "the game UI scripts and prompts", "rides and car looks",
};

}  // namespace

const char* fillerName(Filler filler) {
  int i = static_cast<int>(filler);
  return i >= 0 && i < static_cast<int>(Filler::Count) ? kFillerNames[i] : "";
}

void registerPointLister(PointLister lister) {
  for (PointLister& slot : listers) {
    if (slot == lister) return;
    // Slots fill from the front, so the first empty one ends the duplicate search.
    if (!slot) {
      slot = lister;
      return;
    }
  }
}

void forEachWaitingPoint(WaitingVisitor visit, void* context) {
  for (PointLister lister : listers)
    if (lister) lister(visit, context);
}

}  // namespace corvane::plugin
