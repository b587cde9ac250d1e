/*
 * Keeps the one talking set and hands it out by reference, so a change made through it is seen by
 * every later reader.
 */
#include "plugin/host/talking.h"

namespace corvane::plugin {
namespace {

TalkingSet talking;

}  // namespace

TalkingSet& talkingSet() { return talking; }

}  // namespace corvane::plugin
