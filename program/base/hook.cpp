#include "program/base/hook.h"

#include <fmt/format.h>

#include "program/base/log.h"
#include "program/base/program.h"

namespace corvane {

PointBase::PointBase(Fill fill, std::string_view name)
    : fill_(fill), name_(name), program_(Program::building()) {
  if (program_) program_->addPoint(this);
}

PointBase::~PointBase() {
  if (program_) program_->removePoint(this);
}

void PointBase::noteEmptyCall() const {
  // Said once, so later calls stop here without the log's lock. Only the running program says so: tools
  // and tests that install a few areas call empty points by design.
  if (emptyCallLogged_.load(std::memory_order_relaxed) || !mainLogOpen()) return;
  if (emptyCallLogged_.exchange(true, std::memory_order_relaxed)) return;
  logf("{} was called but nothing fills it yet (it waits for the {})", name_, fillName(fill_));
}

void PointBase::noteRefused() const {
  logf("{} already has a provider; a second one was refused", name_);
}

Error PointBase::absentError() const {
  return Error{fmt::format("{} isn't available in this build (it waits for the {})", name_, fillName(fill_))};
}

}  // namespace corvane
