/*
 * Gives callers the program's one shared set of voice route hooks.
 */
#include "program/web/voice_points.h"

#include "program/base/program.h"

namespace corvane::web {

VoiceRoutePoints& voiceRoutePoints() { return part<VoiceRoutePoints>(); }

}  // namespace corvane::web
