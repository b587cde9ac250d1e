#include "program/base/hook.h"

#include <fmt/format.h>

#include "program/base/log.h"
#include "program/base/program.h"

namespace corvane {

PointBase::PointBase(Fill fill, std::string_view name) : fill_(fill), name_(name), program_(Program::building()) {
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

void PointBase::noteRefused() const { logf("{} already has a provider; a second one was refused", name_); }

std::string sourcePath(std::string_view compiledPath) {
  // This file's own path, as the compiler was given it, shows the prefix every file of the tree has.
  constexpr std::string_view self = "program/base/hook.cpp";
  const std::string_view here = std::source_location::current().file_name();
  std::string_view path = compiledPath;
  if (here.ends_with(self)) {
    const std::string_view root = here.substr(0, here.size() - self.size());
    if (!root.empty() && path.starts_with(root)) path.remove_prefix(root.size());
  }
  while (path.starts_with("../") || path.starts_with("./")) path.remove_prefix(path.find('/') + 1);
  return std::string(path);
}

Error PointBase::absentError() const {
  return Error{fmt::format("{} isn't available in this build (it waits for the {})", name_, fillName(fill_))};
}

}  // namespace corvane
