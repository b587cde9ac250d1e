#pragma once

namespace corvane {

// The program version: first log line, config_version, dashboard and mod API show it.
inline constexpr const char* kVersion = "2.1.26";

}  // namespace corvane
