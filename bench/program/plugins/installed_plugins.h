#pragma once
// The plug-ins' benchmarks' program: the area installed into a program of its own, with a fresh folder,
// its configuration and save chain, on a clock that moves only when a benchmark moves it.
#include "program/base/clock.h"
#include "program/base/program.h"
#include "program/chains/chains.h"
#include "program/config/config.h"
#include "program/plugins/install.h"
#include "tests/support/temp_folder.h"

namespace corvane::plugins {

struct InstalledPlugins {
  explicit InstalledPlugins(const char* folderName) : folder{folderName} {
    setClock(&clock);
    program.setFolder(folder.path());
    loadConfig(folder.path());
    loadChain();
    install(program);
  }
  ~InstalledPlugins() { setClock(nullptr); }
  ManualClock clock;
  test::TempFolder folder;
  Program program;
};

}  // namespace corvane::plugins
