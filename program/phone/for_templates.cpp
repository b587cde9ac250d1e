/*
 * Copies contacts, threads and pending meetings field by field into the template catalogue's own
 * record types, so the catalogue needs none of the phone's.
 */
#include "program/phone/for_templates.h"

#include "program/phone/meetings.h"
#include "program/phone/store.h"

namespace corvane::phone {
namespace {

class ForTemplates final : public templates::PhonePort {
 public:
  std::vector<templates::PhoneContact> phoneContacts() override {
    std::vector<templates::PhoneContact> out;
    for (const Contact& c : contacts())
      out.push_back(
          {.CVID = c.CVID, .Key = c.Key, .Name = c.Name, .Level = c.Level, .Unread = c.Unread, .Last = c.Last});
    return out;
  }
  std::vector<templates::PhoneMessage> textThread(const std::string& key) override {
    std::vector<templates::PhoneMessage> out;
    // A stored "npc" becomes the person's key, while "player" and other senders stay as they are.
    for (const PhoneMsg& m : thread(key))
      out.push_back({.From = m.From == "npc" ? key : m.From, .Text = m.Text, .Time = m.Time});
    return out;
  }
  std::optional<templates::PhoneMeeting> pendingMeeting(const std::string& key) override {
    // The method hides the free function of the same name, so the phone:: qualifier is what
    // reaches the store's meeting.
    auto m = phone::pendingMeeting(key);
    if (!m) return std::nullopt;
    return templates::PhoneMeeting{.Place = m->Place, .State = m->State, .Created = m->Created};
  }
};

}  // namespace

std::shared_ptr<templates::PhonePort> forTemplates() { return std::make_shared<ForTemplates>(); }

}  // namespace corvane::phone
