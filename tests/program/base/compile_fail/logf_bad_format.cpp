// Must not compile: a log format whose fields do not match its arguments is caught by the compiler.
#include "program/base/log.h"

void badFormat() { corvane::logf("{} apples and {:d} pears", "seven"); }
