/*
 * Lets the event bus cut off speech through its own port, without depending on the utterance code
 * directly.
 */
#include "program/speech/for_events.h"

#include "program/speech/utterances.h"

namespace corvane::speech {
namespace {

class ForEvents final : public events::SpeechPort {
 public:
  // The speech:: qualifier matters: unqualified, the method would call itself.
  void interruptSpeech() override { speech::interruptSpeech(); }
};

}  // namespace

std::shared_ptr<events::SpeechPort> forEvents() { return std::make_shared<ForEvents>(); }

}  // namespace corvane::speech
