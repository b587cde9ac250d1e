/*
 * Starts a pthread with the stack size asked for and joins it before returning, so body, passed by
 * address, outlives its use.
 */
#include "tests/support/small_stack.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>

namespace corvane::test {

void runOnStack(std::size_t bytes, const std::function<void()>& body) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, bytes);
  pthread_t thread;
  // Captureless, so it converts to the plain function pointer pthread_create takes; body arrives
  // through arg.
  auto run = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  if (pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&body)) != 0) {
    std::fprintf(stderr, "runOnStack: no thread with a stack of %zu bytes\n", bytes);
    std::abort();
  }
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

}  // namespace corvane::test
