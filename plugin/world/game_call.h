#pragma once
// Direct calls of the game's own functions: the Windows x64 calling convention in every build (the game's
// code, or the simulated game's fakes, expect it), each call alone inside the fault guard, so that a fault
// in the game ends only that call. Arguments are copied into the call's context first; nothing is
// allocated. Not re-entrant (the guard takes one call at a time): a game function never runs inside
// another guarded call. Game thread only.
#include <cstdint>
#include <tuple>

#include "platform/fault_guard.h"

namespace corvane::plugin::world {

namespace detail {

template <class R, class... A>
struct GameCall {
  std::uintptr_t address;
  std::tuple<A...> arguments;
  R result;
};

template <class... A>
struct GameCallNoResult {
  std::uintptr_t address;
  std::tuple<A...> arguments;
};

template <class R, class... A>
void runGameCall(void* context) {
  auto* call = static_cast<GameCall<R, A...>*>(context);
  using Function = R(__attribute__((ms_abi))*)(A...);
  call->result = std::apply(reinterpret_cast<Function>(call->address), call->arguments);
}

template <class... A>
void runGameCallNoResult(void* context) {
  auto* call = static_cast<GameCallNoResult<A...>*>(context);
  using Function = void(__attribute__((ms_abi))*)(A...);
  std::apply(reinterpret_cast<Function>(call->address), call->arguments);
}

}  // namespace detail

// Calls the function at address with the arguments; true with its answer in result, false (result as it
// was) when the call faulted.
template <class R, class... A>
bool callGame(std::uintptr_t address, R& result, A... arguments) {
  detail::GameCall<R, A...> call{address, {arguments...}, R{}};
  if (platform::runGuarded(detail::runGameCall<R, A...>, &call) != platform::GuardOutcome::Completed) return false;
  result = call.result;
  return true;
}

// The same for a function without an answer: false when it faulted.
template <class... A>
bool callGameNoResult(std::uintptr_t address, A... arguments) {
  detail::GameCallNoResult<A...> call{address, {arguments...}};
  return platform::runGuarded(detail::runGameCallNoResult<A...>, &call) == platform::GuardOutcome::Completed;
}

}  // namespace corvane::plugin::world
