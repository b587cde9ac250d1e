/*
 * Hands out the program's one shared TranslatorPoints by reference.
 */
#include "program/ai/translator.h"

#include "program/base/program.h"

namespace corvane::ai {

TranslatorPoints& translatorPoints() { return part<TranslatorPoints>(); }

}  // namespace corvane::ai
