/*
 * Puts each registry on its program's list when it is made and takes it off once, whichever
 * destructor calls leave() first; without a program it does nothing.
 */
#include "program/base/registry.h"

#include <utility>

#include "program/base/program.h"

namespace corvane {

RegistryBase::RegistryBase(std::string_view name) : name_(name), program_(Program::building()) {
  if (program_) program_->addRegistry(this);
}

RegistryBase::RegistryBase(std::string_view name, Program& program) : name_(name), program_(&program) {
  program_->addRegistry(this);
}

RegistryBase::~RegistryBase() { leave(); }

void RegistryBase::leave() {
  if (Program* program = std::exchange(program_, nullptr)) program->removeRegistry(this);
}

}  // namespace corvane
