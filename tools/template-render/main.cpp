// template-render [--time YYYY-MM-DDTHH:MM] TEMPLATE [VARIABLES.json]
//
// Renders a template file with the members of a JSON object as variables and prints the output, with the
// program's template functions (also as filters and methods). There is no game: functions that ask the
// world answer as the program does before the game has sent anything. With --time the computer's clock
// reads that local time and the game clock shows it too (a world with nobody in it), so the clock
// functions answer for a fixed moment. On a render error it prints the partial output, then the error on
// standard error, and exits with 1.
// Included templates are files in the template's folder: the name as given, or with the template's own
// extension added.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "platform/localtime.h"
#include "program/base/clock.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/link/snapshot.h"
#include "program/templates/install.h"
#include "program/templates/jinja_eval.h"
#include "program/templates/prompts.h"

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

// A local date and time "YYYY-MM-DDTHH:MM".
struct LocalMoment {
  std::chrono::year_month_day date;
  int hour = 0, minute = 0;
};

std::optional<LocalMoment> parseMoment(std::string_view text) {
  int y = 0;
  unsigned mo = 0, d = 0;
  int h = 0, mi = 0;
  char tail = 0;
  if (text.size() != 16 ||
      std::sscanf(std::string(text).c_str(), "%4d-%2u-%2uT%2d:%2d%c", &y, &mo, &d, &h, &mi, &tail) != 5)
    return std::nullopt;
  std::chrono::year_month_day date{std::chrono::year(y), std::chrono::month(mo), std::chrono::day(d)};
  if (!date.ok() || h < 0 || h > 23 || mi < 0 || mi > 59) return std::nullopt;
  return LocalMoment{date, h, mi};
}

// The instant at which the computer's clock reads that local time (the offset taken at the instant
// itself, so a date in summer time gets the summer offset).
SystemTime instantOf(const LocalMoment& m) {
  using namespace std::chrono;
  sys_seconds asUtc = sys_days(m.date) + hours(m.hour) + minutes(m.minute);
  sys_seconds guess = asUtc;
  for (int i = 0; i < 2; ++i) guess = asUtc - seconds(platform::utcOffsetSeconds(system_clock::to_time_t(guess)));
  return guess;
}

// A world with nobody in it whose game clock shows the moment.
void publishClock(const LocalMoment& m) {
  std::chrono::weekday weekday{std::chrono::sys_days(m.date)};
  Json line = {{"t", "snap"},
               {"clock",
                {{"h", m.hour},
                 {"m", m.minute},
                 {"dow", weekday.c_encoding()},
                 {"day", static_cast<unsigned>(m.date.day())},
                 {"mon", static_cast<unsigned>(m.date.month()) - 1},
                 {"yr", static_cast<int>(m.date.year())}}}};
  acceptSnapshot(parseJsonLine(line.dump()));
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  std::optional<LocalMoment> moment;
  if (!args.empty() && args.front() == "--time") {
    moment = args.size() > 1 ? parseMoment(args[1]) : std::nullopt;
    if (!moment) {
      std::fprintf(stderr, "--time takes a local date and time as YYYY-MM-DDTHH:MM\n");
      return 2;
    }
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.empty() || args.size() > 2) {
    std::fprintf(stderr, "usage: template-render [--time YYYY-MM-DDTHH:MM] TEMPLATE [VARIABLES.json]\n");
    return 2;
  }
  // Made before the program, so that it outlives everything that reads it.
  std::unique_ptr<ManualClock> fixedClock;
  if (moment) {
    fixedClock = std::make_unique<ManualClock>(instantOf(*moment));
    setClock(fixedClock.get());
  }
  corvane::Program program;
  fs::path templatePath = std::string(args[0]);
  auto text = readText(templatePath);
  if (!text) {
    std::fprintf(stderr, "%s\n", text.error().message.c_str());
    return 2;
  }
  Json variables = Json::object();
  if (args.size() == 2) {
    std::string variablesPath(args[1]);
    auto json = readText(variablesPath);
    if (!json) {
      std::fprintf(stderr, "%s\n", json.error().message.c_str());
      return 2;
    }
    variables = Json::parse(*json, nullptr, false);
    if (!variables.is_object()) {
      std::fprintf(stderr, "%s: not a JSON object\n", variablesPath.c_str());
      return 2;
    }
  }
  installTemplateFunctions(program);
  if (moment) publishClock(*moment);
  fs::path folder = templatePath.parent_path();
  std::string extension = templatePath.extension().string();
  // The template's own folder stands in for the prompt files; the functions are the registry's.
  RenderEnvironment environment;
  environment.functions = templateFuncs();
  environment.loader = [folder, extension](std::string_view name) -> Result<std::shared_ptr<const Template>> {
    if (!safeName(name)) return fail(fmt::format("bad prompt name {}", quote(name)));
    for (fs::path candidate : {folder / std::string(name), folder / (std::string(name) + extension)}) {
      std::error_code ec;
      if (!fs::is_regular_file(candidate, ec)) continue;
      auto sub = readText(candidate);
      if (!sub) return std::unexpected(sub.error());
      return parseTemplate(name, *sub);
    }
    return fail(fmt::format("no prompt {}", quote(name)));
  };

  auto tpl = parseTemplate(templatePath.filename().string(), *text);
  if (!tpl) {
    std::fprintf(stderr, "%s\n", tpl.error().message.c_str());
    return 1;
  }
  RenderResult result = Render(**tpl, jsonVariables(variables), environment);
  std::fwrite(result.text.data(), 1, result.text.size(), stdout);
  std::fflush(stdout);
  if (!result.ok()) {
    std::fprintf(stderr, "%s\n", result.error->message.c_str());
    return 1;
  }
  return 0;
}
