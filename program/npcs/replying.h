#pragma once
// The busy marks: the people whose reply is being written now. The reply road marks a speaker while it
// runs, so that one person never writes two replies at once, and the biography writers wait while
// anyone is talking. Any task.
#include <string>

namespace corvane::npcs {

// True when the id was free and is now marked.
bool claimReply(const std::string& id);
void releaseReply(const std::string& id);
// Whether a speaker is marked busy ("" asks whether anyone is).
bool speaking(const std::string& id = {});

}  // namespace corvane::npcs
