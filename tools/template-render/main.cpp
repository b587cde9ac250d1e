// template-render TEMPLATE [VARIABLES.json]
//
// Renders a template file with the members of a JSON object as variables and prints the output, with the
// program's string and utility functions (also as filters and methods). On a render error it prints the
// partial output, then the error on standard error, and exits with 1.
// Included templates are files in the template's folder: the name as given, or with the template's own
// extension added.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include <fmt/format.h>

#include "program/base/text.h"
#include "program/base/program.h"
#include "program/templates/install.h"
#include "program/templates/jinja_eval.h"

namespace fs = std::filesystem;
using namespace corvane;
using namespace corvane::templates;

namespace {

Result<std::string> readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(fmt::format("cannot read {}", path.string()));
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// Names stay inside the template's folder.
bool safeName(std::string_view name) {
  if (name.empty() || name.find('\0') != std::string_view::npos) return false;
  fs::path p(name);
  if (p.is_absolute() || p.has_root_name() || p.has_root_directory()) return false;
  for (const auto& part : p)
    if (part == "..") return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  corvane::Program program;
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: template-render TEMPLATE [VARIABLES.json]\n");
    return 2;
  }
  fs::path templatePath = argv[1];
  auto text = readText(templatePath);
  if (!text) {
    std::fprintf(stderr, "%s\n", text.error().message.c_str());
    return 2;
  }
  Json variables = Json::object();
  if (argc == 3) {
    auto json = readText(argv[2]);
    if (!json) {
      std::fprintf(stderr, "%s\n", json.error().message.c_str());
      return 2;
    }
    variables = Json::parse(*json, nullptr, false);
    if (!variables.is_object()) {
      std::fprintf(stderr, "%s: not a JSON object\n", argv[2]);
      return 2;
    }
  }
  installTemplateFunctions(program);
  fs::path folder = templatePath.parent_path();
  std::string extension = templatePath.extension().string();
  templatePoints().subTemplates.set([folder, extension](std::string_view name) -> Result<std::shared_ptr<const Template>> {
    if (!safeName(name)) return fail(fmt::format("bad prompt name {}", quote(name)));
    for (fs::path candidate : {folder / std::string(name), folder / (std::string(name) + extension)}) {
      std::error_code ec;
      if (!fs::is_regular_file(candidate, ec)) continue;
      auto sub = readText(candidate);
      if (!sub) return std::unexpected(sub.error());
      return parseTemplate(name, *sub);
    }
    return fail(fmt::format("no prompt {}", quote(name)));
  });

  auto tpl = parseTemplate(templatePath.filename().string(), *text);
  if (!tpl) {
    std::fprintf(stderr, "%s\n", tpl.error().message.c_str());
    return 1;
  }
  RenderResult result = Render(**tpl, variables);
  std::fwrite(result.text.data(), 1, result.text.size(), stdout);
  std::fflush(stdout);
  if (!result.ok()) {
    std::fprintf(stderr, "%s\n", result.error->message.c_str());
    return 1;
  }
  return 0;
}
