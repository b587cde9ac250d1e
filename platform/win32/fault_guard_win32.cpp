// The fault guard on Windows. mingw has no __try, so a vectored exception handler sees the fault first
// and, when it happened inside the guarded call on the guarded thread, jumps back to runGuarded. Other
// exceptions continue to the handlers that follow.
#include <windows.h>

#include "platform/fault_guard.h"

namespace corvane::platform {
namespace {

void* resume[5];  // __builtin_setjmp buffer: frame, resume address, stack
volatile LONG guarding = 0;
volatile DWORD guardedThread = 0;
PVOID handler = nullptr;

bool isFault(DWORD code) {
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
      return true;
    default:
      return false;
  }
}

LONG CALLBACK onException(EXCEPTION_POINTERS* pointers) {
  if (guarding && guardedThread == GetCurrentThreadId() && isFault(pointers->ExceptionRecord->ExceptionCode)) {
    guarding = 0;
    __builtin_longjmp(resume, 1);
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

GuardOutcome runGuarded(void (*call)(void*), void* context) {
  if (!handler) handler = AddVectoredExceptionHandler(1, onException);
  if (__builtin_setjmp(resume) != 0) return GuardOutcome::Faulted;
  guardedThread = GetCurrentThreadId();
  guarding = 1;
  call(context);
  guarding = 0;
  return GuardOutcome::Completed;
}

}  // namespace corvane::platform
