#pragma once
// Short-lived background work started by the game link (handlers that wait for the game or the model).
// Each piece runs on an owned thread that is joined when it ends or at program exit; the stop token is
// signalled at exit, so long waits should pass it on.
#include <functional>
#include <stop_token>
#include <string_view>

namespace corvane {

// Starts work on a thread of its own and returns at once. Exceptions are caught and logged.
void runInBackground(std::string_view name, std::function<void(std::stop_token)> work);

// Number of background pieces still running (for tests and diagnostics).
int backgroundRunning();

}  // namespace corvane
