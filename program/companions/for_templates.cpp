/*
 * Answers the template catalogue's questions about packages, company and looks through the
 * companions' functions. Simple answers pass unchanged, while packages and peds are first turned
 * into values that templates can hold.
 */
#include "program/companions/for_templates.h"

#include "program/base/jsonfields.h"
#include "program/companions/company/company.h"
#include "program/companions/packages.h"
#include "program/companions/together.h"

namespace corvane::companions {
namespace {

class ForTemplates final : public templates::CompanionsPort {
 public:
  std::vector<std::string> packageNames(std::string_view id) override { return companions::packageNames(id); }
  bool hasPackage(std::string_view id, const std::string& name) override { return companions::hasPackage(id, name); }
  templates::List packageList(std::string_view id) override {
    templates::List out;
    // Each package goes through its JSON form, so a template sees the fields that toJson writes,
    // and the list keeps the packages' order.
    for (const Package& p : companions::packageList(id)) out.push_back(templates::jValue(toJson(p)));
    return out;
  }
  std::vector<std::string> companionsOf(const Snapshot& world, std::string_view id) override {
    std::vector<std::string> ids;
    // Only the ids leave here, so the caller looks a ped up in its own snapshot if it needs more.
    for (const Ped& ped : companions::companionsOf(world, id)) ids.push_back(ped.ID);
    return ids;
  }
  std::string otherFor(std::string_view speaker, std::string_view other) override { return otherForId(speaker, other); }
  std::string lookOf(std::string_view id) override { return lookOfId(id); }
};

}  // namespace

std::shared_ptr<templates::CompanionsPort> forTemplates() { return std::make_shared<ForTemplates>(); }

}  // namespace corvane::companions
