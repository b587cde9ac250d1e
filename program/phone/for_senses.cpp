/*
 * Passes the senses' notes to the phone store; without the phone:: qualifier phoneNote would call
 * itself without end.
 */
#include "program/phone/for_senses.h"

#include "program/phone/store.h"

namespace corvane::phone {
namespace {

class ForSenses final : public senses::PhonePort {
 public:
  void phoneNote(const std::string& key, const std::string& text) override { phone::phoneNote(key, text); }
};

}  // namespace

std::shared_ptr<senses::PhonePort> forSenses() { return std::make_shared<ForSenses>(); }

}  // namespace corvane::phone
