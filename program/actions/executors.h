#pragma once
// The run functions of the file-defined executors: "game" sends one ACT line built from the file's
// templates, "http" posts the action to a mod's callback on this PC in a task of its own and counts as
// done at once.
#include <chrono>
#include <string_view>

#include "program/actions/action_def.h"

namespace corvane::actions {

// The whole exchange of one mod callback, connecting to reading the answer.
inline constexpr std::chrono::seconds kCallbackTimeout{5};

// Whether url is an http or https address on this PC: the host 127.0.0.0/8, [::1] or localhost, no user
// part, no blank or control character. Callbacks carry the player's and the speaker's objects, so they go
// to no other address.
bool isLoopbackURL(std::string_view url);

// The run of a "game" action: the target rendered and found (the player when it names nobody), the
// argument rendered, one ACT line sent directly (no companion-script swap, no follower hook); no notice.
RunFn gameExecutor(const ActionFile& file);
// The run of an "http" action: posts {action, speaker, params, player, scriptName,
// executionFunctionName} to the file's URL (a feed line when it has none, another when the post fails);
// never waits; no notice.
RunFn httpExecutor(const ActionFile& file);

}  // namespace corvane::actions
