// Renders every *.j2 template of a corpus folder with the variables of its variables.json and prints
// one JSON object: file name -> {"text": output, "error": message or null}. Renders go through the
// program's own sources: the functions come from the registry, where the ones below are registered in
// place of the built-ins (with the meanings of the Jinja2 filters and tests of the same names, so that
// the differential test can use filters), and included templates are the prompt files of a program
// folder of its own, copied there from the corpus's includes/ sub-folder.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "program/base/text.h"
#include "program/base/program.h"
#include "program/templates/decorators.h"
#include "program/templates/jinja_eval.h"
#include "program/templates/prompts.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;
using namespace corvane;
using namespace corvane::templates;

namespace {

// Binary mode keeps line endings as they are in the file. A file that cannot be opened reads as
// empty text, not as an error.
std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// A missing argument reads as none, so the functions below can look at any position without
// checking how many arguments they got.
Value arg(const List& a, std::size_t i) { return i < a.size() ? a[i] : Value(); }

// Only ASCII bytes go through f. The bytes of a multi-byte UTF-8 character stay as they are,
// because the C functions work on one byte at a time and a negative char would be outside their
// valid range.
std::string mapChars(std::string s, int (*f)(int)) {
  for (auto& c : s)
    if (static_cast<unsigned char>(c) < 0x80) c = static_cast<char>(f(c));
  return s;
}

FunctionSnapshot testFunctions() {
  auto f = std::make_shared<FunctionMap>();
  (*f)["upper"] = [](const List& a) -> Result<Value> { return Value::string(mapChars(jString(arg(a, 0)), ::toupper)); };
  (*f)["lower"] = [](const List& a) -> Result<Value> { return Value::string(mapChars(jString(arg(a, 0)), ::tolower)); };
  (*f)["capitalize"] = [](const List& a) -> Result<Value> {
    // Everything is lowered first, so "hELLO" becomes "hello" and then "Hello".
    std::string s = mapChars(jString(arg(a, 0)), ::tolower);
    if (!s.empty()) s[0] = static_cast<char>(::toupper(s[0]));
    return Value::string(s);
  };
  (*f)["trim"] = [](const List& a) -> Result<Value> {
    return Value::string(std::string(trimSpace(jString(arg(a, 0)))));
  };
  auto length = [](const List& a) -> Result<Value> {
    Value v = arg(a, 0);
    if (v.kind() == Value::Kind::List) return Value::integer(static_cast<std::int64_t>(v.asList().size()));
    if (v.kind() == Value::Kind::Map) return Value::integer(static_cast<std::int64_t>(v.asMap().size()));
    return Value::integer(static_cast<std::int64_t>(codePoints(jString(v))));
  };
  (*f)["length"] = length;
  (*f)["count"] = length;
  (*f)["join"] = [](const List& a) -> Result<Value> {
    std::string out, separator = jString(arg(a, 1));
    Value v = arg(a, 0);
    // A value that is not a list has nothing to separate and comes back as its text.
    if (v.kind() != Value::Kind::List) return Value::string(jString(v));
    bool first = true;
    for (const auto& item : v.asList()) {
      if (!first) out += separator;
      first = false;
      out += jString(item);
    }
    return Value::string(out);
  };
  (*f)["default"] = [](const List& a) -> Result<Value> { return arg(a, 0).isNone() ? arg(a, 1) : arg(a, 0); };
  (*f)["replace"] = [](const List& a) -> Result<Value> {
    std::string s = jString(arg(a, 0)), from = jString(arg(a, 1)), to = jString(arg(a, 2));
    // An empty search text would match at every position and the loop below would never end.
    if (from.empty()) return Value::string(s);
    // The position moves past the inserted text, so a replacement that contains the search text is
    // not matched again: "ba" with "a" replaced by "aa" finds position 1, goes on at 3 and ends as
    // "baa".
    for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size())
      s.replace(at, from.size(), to);
    return Value::string(s);
  };
  (*f)["first"] = [](const List& a) -> Result<Value> {
    Value v = arg(a, 0);
    return v.kind() == Value::Kind::List && !v.asList().empty() ? v.asList().front() : Value();
  };
  (*f)["last"] = [](const List& a) -> Result<Value> {
    Value v = arg(a, 0);
    return v.kind() == Value::Kind::List && !v.asList().empty() ? v.asList().back() : Value();
  };
  (*f)["abs"] = [](const List& a) -> Result<Value> {
    Value v = arg(a, 0);
    if (v.kind() == Value::Kind::Int) return Value::integer(v.asInt() < 0 ? -v.asInt() : v.asInt());
    return Value::number(std::abs(jFloat(v)));
  };
  (*f)["range"] = [](const List& a) -> Result<Value> {
    // Only the one-argument form exists here: range(3) gives 0, 1, 2. A non-integer or negative
    // argument gives an empty list, and the list stops at 10000 items.
    std::int64_t n = arg(a, 0).kind() == Value::Kind::Int ? arg(a, 0).asInt() : 0;
    List items;
    for (std::int64_t i = 0; i < n && i < 10000; ++i) items.push_back(Value::integer(i));
    return Value::list(std::move(items));
  };
  (*f)["is_even"] = [](const List& a) -> Result<Value> {
    return Value::boolean(arg(a, 0).kind() == Value::Kind::Int && arg(a, 0).asInt() % 2 == 0);
  };
  (*f)["is_odd"] = [](const List& a) -> Result<Value> {
    return Value::boolean(arg(a, 0).kind() == Value::Kind::Int && arg(a, 0).asInt() % 2 != 0);
  };
  (*f)["is_none"] = [](const List& a) -> Result<Value> { return Value::boolean(arg(a, 0).isNone()); };
  (*f)["is_string"] = [](const List& a) -> Result<Value> {
    return Value::boolean(arg(a, 0).kind() == Value::Kind::String);
  };
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  // The registry and the prompt folder belong to the running program, so it has to exist before
  // deco, setProgramFolder and loadPrompts are called.
  corvane::Program program;
  if (argc != 2) {
    std::cerr << "usage: jinja_corpus_render CORPUS_FOLDER\n";
    return 2;
  }
  fs::path folder = argv[1];
  // A missing or malformed variables.json makes the parse throw, which ends the run before
  // anything is printed.
  Json variables = Json::parse(readText(folder / "variables.json"));
  const FunctionSnapshot functions = testFunctions();
  for (const auto& [name, function] : *functions) deco("Jinja2", name, "value, more?", "any", function);
  corvane::test::TempFolder programFolder{"jinja_corpus"};
  setProgramFolder(programFolder.path());
  loadPrompts();
  // copy_file creates no folders, so the prompts folder must be there by now. Overwriting lets a
  // corpus file win over a prompt of the same name.
  for (const auto& entry : fs::directory_iterator(folder / "includes"))
    fs::copy_file(entry.path(), programFolder / "prompts" / entry.path().filename().string(),
                  fs::copy_options::overwrite_existing);
  std::vector<fs::path> files;
  // The iterator does not descend, so files in includes/ are not rendered on their own.
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == ".j2") files.push_back(entry.path());
  // Directory order is unspecified; sorting makes every run render in the same order.
  std::sort(files.begin(), files.end());
  Json results = Json::object();
  for (const auto& path : files) {
    std::string name = path.filename().string();
    // These defaults stand for a template that fails to parse: empty text plus the message.
    Json result = {{"text", ""}, {"error", nullptr}};
    auto tpl = parseTemplate(name, readText(path));
    if (!tpl) {
      result["error"] = tpl.error().message;
    } else {
      auto r = Render(**tpl, variables);
      // The text is stored even when the render failed, so the output written before the failure
      // appears beside the message.
      result["text"] = r.text;
      if (r.error) result["error"] = r.error->message;
    }
    results[name] = result;
  }
  // The replace handler turns invalid UTF-8 in an output into the replacement character, where the
  // default would throw and lose all results. Failed templates do not change the exit code; they
  // show only in the JSON.
  std::cout << results.dump(1, ' ', false, Json::error_handler_t::replace) << "\n";
  return 0;
}
