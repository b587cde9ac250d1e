#pragma once
// The signatures of actions that ran lately: one map shared by every road that runs an action a model
// chose (a spoken reply's action, a text's phone action), so that a repeat of the same action with the
// same parameters is skipped within its road's window. Each road keeps its own keys: a spoken reply's
// action "act|" and the signature, a phone action the bare signature (which begins with a person's key).
#include <chrono>
#include <map>
#include <string>
#include <string_view>

#include "program/base/clock.h"

namespace corvane::dialogue {

// The longest window any road uses (a phone action's ten minutes): older entries are dropped.
inline constexpr auto kLongestSignatureWindow = std::chrono::minutes(10);

// The key, "|", the lower-cased action name, "|", then every parameter whose name does not begin with
// "_" as its lower-cased name, "=" and its trimmed, lower-cased value, sorted as bytes and joined with ";".
std::string actionSig(std::string_view key, std::string_view name, const std::map<std::string, std::string>& params);

// Under one hold of the signature lock: false when key ran less than window ago (its time stays as it
// was); otherwise records now under key and gives true. Any task.
bool claimSignature(const std::string& key, Duration window);

// Forgets key: an action that was claimed but did nothing may run again at once. Any task.
void forgetSignature(const std::string& key);

// The number of signatures kept now (entries within the longest window).
std::size_t signaturesKept();

}  // namespace corvane::dialogue
