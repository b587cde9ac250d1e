// The fault guard on Windows. mingw has no __try, so the guarded call runs in a frame of its own whose
// unwind information names a language handler, the guard. The system searches for a handler from the
// faulting frame outward, after the vectored handlers: every structured handler inside the call (the
// game's own, the script hook's around its native entry) has its chance before the guard, and a fault
// that one of them handles never reaches it. Frames outside the call come after the guard, which is
// where it must be: a fault of our call is ours to end. A vectored handler, first or last, would run
// before all of those structured handlers; an unhandled-exception filter would come after the script
// hook's and the game's own outer handlers and is one per process. Nothing is registered, so there is
// nothing to remove when the library unloads.
#include <windows.h>

#include "platform/fault_guard.h"

namespace corvane::platform {
namespace {

void* resume[5];  // __builtin_setjmp buffer: frame, resume address, stack
volatile LONG guarding = 0;
volatile DWORD guardedThread = 0;

bool isFault(DWORD code) {
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_DATATYPE_MISALIGNMENT: return true;
    default: return false;
  }
}

}  // namespace
}  // namespace corvane::platform

// The language handler of guardedFrame's frame, named in its unwind information (hence C linkage and
// "used": the only reference is from the assembler).
extern "C" __attribute__((used)) EXCEPTION_DISPOSITION corvaneFaultGuardHandler(EXCEPTION_RECORD* record, void*,
                                                                                CONTEXT*, void*) {
  using namespace corvane::platform;
  if (record->ExceptionFlags & EXCEPTION_UNWIND) {
    // A handler outside the call took something else and unwinds through it: the call is over.
    guarding = 0;
    return ExceptionContinueSearch;
  }
  if (guarding && guardedThread == GetCurrentThreadId() && isFault(record->ExceptionCode)) {
    guarding = 0;
    __builtin_longjmp(resume, 1);
  }
  return ExceptionContinueSearch;
}

namespace corvane::platform {
namespace {

// noipa keeps the frame (never inlined or cloned); the instruction after the call keeps the call from
// becoming a jump that would leave the frame before the callee runs.
__attribute__((noipa)) void guardedFrame(void (*call)(void*), void* context) {
  __asm__ __volatile__(".seh_handler corvaneFaultGuardHandler, @except, @unwind");
  call(context);
  __asm__ __volatile__("nop");
}

}  // namespace

void installFaultGuard() {}
void removeFaultGuard() {}

GuardOutcome runGuarded(void (*call)(void*), void* context) {
  if (__builtin_setjmp(resume) != 0) return GuardOutcome::Faulted;
  guardedThread = GetCurrentThreadId();
  guarding = 1;
  guardedFrame(call, context);
  guarding = 0;
  return GuardOutcome::Completed;
}

}  // namespace corvane::platform
