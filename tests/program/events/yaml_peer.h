#pragma once
// A second reader for the YAML tests: Debian's PyYAML (python3-yaml) reads every .yaml file of a folder,
// and both readings are compared in one typed form, in which an integer and a float never compare equal.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <filesystem>
#include <string>

#include "program/base/jsonfields.h"
#include "tests/support/build_paths.h"

namespace corvane::events::test {

// The typed form of our reading, as yaml_peer.py writes PyYAML's.
inline Json typedForm(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
    case Json::value_t::boolean: return v;
    case Json::value_t::number_integer: return "i:" + std::to_string(v.get<std::int64_t>());
    case Json::value_t::number_unsigned: return "i:" + std::to_string(v.get<std::uint64_t>());
    case Json::value_t::number_float: return "f:" + std::to_string(std::bit_cast<std::int64_t>(v.get<double>()));
    case Json::value_t::string: return "s:" + v.get<std::string>();
    case Json::value_t::array: {
      Json out = Json::array();
      for (const auto& e : v) out.push_back(typedForm(e));
      return out;
    }
    default: {
      nlohmann::json out = nlohmann::json::object();  // unordered, as the peer's object compares
      for (auto it = v.begin(); it != v.end(); ++it) out[it.key()] = typedForm(it.value());
      return Json::parse(out.dump());
    }
  }
}

// PyYAML's reading of every .yaml file of folder: file name -> typed value or {"error": text}.
inline nlohmann::json peerRead(const std::filesystem::path& folder) {
  const auto script = corvane::test::testsRoot() / "program" / "events" / "yaml_peer.py";
  std::string command = "/usr/bin/python3 '" + script.string() + "' '" + folder.string() + "'";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return nullptr;
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  if (::pclose(pipe) != 0) return nullptr;
  return nlohmann::json::parse(out, nullptr, false);
}

// Our reading of the same file in the typed form, unordered like the peer's.
inline nlohmann::json oursTyped(const Json& value) { return nlohmann::json::parse(dumpJson(typedForm(value))); }

}  // namespace corvane::events::test
