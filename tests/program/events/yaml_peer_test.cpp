// Our YAML reader next to PyYAML: the corpus of the dialect and every kind of file our writer produces
// read to the same values; the readings of YAML 1.1 that the dialect does not have are listed with
// their reasons, and each is checked to differ still.
#include <gtest/gtest.h>

#include "program/events/yaml.h"
#include "tests/program/events/yaml_peer.h"
#include "tests/support/build_paths.h"
#include "tests/support/temp_folder.h"

namespace corvane::events::test {
namespace {

// Folders of .yaml files are read twice, by yamlParse in this process and by PyYAML in a child
// process, and the readings are compared in a typed form that keeps the text "12", the integer 12
// and the float 12.0 apart. The corpus and the writer's output must agree. The listed differences
// must disagree, so a change of the dialect that removes one fails the last test and its entry has
// to go.
const std::filesystem::path kCorpus = corvane::test::testsRoot() / "program" / "events" / "yaml_corpus";

// The peer reads the whole folder in one run, then each file is read here and looked up by its
// name. The files must therefore all be written before this is called.
void expectSameReadings(const std::filesystem::path& folder) {
  auto peer = peerRead(folder);
  // peerRead gives null if Python cannot be started or exits with an error, and a discarded value
  // if its output is not JSON. Neither is an object.
  ASSERT_TRUE(peer.is_object()) << "python3-yaml did not answer (is python3-yaml installed?)";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".yaml") continue;
    ++files;
    const std::string name = entry.path().filename().string();
    auto ours = yamlParse(corvane::test::readFile(entry.path()));
    ASSERT_TRUE(ours.has_value()) << name << ": " << ours.error().message;
    // A file that PyYAML refuses arrives as {"error": text}, so a refusal shows up here as a
    // mismatch.
    EXPECT_EQ(oursTyped(*ours), peer[name]) << name;
  }
  // An empty folder would otherwise pass without comparing anything.
  EXPECT_GT(files, 0);
}

TEST(YamlPeer, TheCorpusReadsTheSame) { expectSameReadings(kCorpus); }

TEST(YamlPeer, WhatTheWriterProducesReadsTheSame) {
  // Many of these would turn into another type or break the syntax if written bare: "yes" would
  // read as a boolean and "12" as an integer. The writer must quote them so that both readers get
  // text.
  const Json texts = Json::array({"plain",
                                  "two words",
                                  "yes",
                                  "No",
                                  "12",
                                  "-3",
                                  "1.5",
                                  "1e3",
                                  "1_000",
                                  "0x1F",
                                  "0b101",
                                  "010",
                                  "~",
                                  "null",
                                  " lead",
                                  "trail ",
                                  "a: b",
                                  "it's",
                                  "x # y",
                                  "#start",
                                  "{x}",
                                  "[y]",
                                  "- dash",
                                  "?q",
                                  "%p",
                                  "@a",
                                  "`b",
                                  "2024-01-02",
                                  ".inf",
                                  "=",
                                  "<<",
                                  "---",
                                  "...",
                                  "tab\there",
                                  "bell\a",
                                  "zw\u200bsp",
                                  "é ü 😀",
                                  "back\\slash",
                                  "quote\"",
                                  "line\nfeed",
                                  "ends with feed\n",
                                  "two\n\nparagraphs\n",
                                  "",
                                  "1:30",
                                  "+1",
                                  ".5",
                                  "0o17",
                                  "true",
                                  "On",
                                  "y",
                                  "n"});
  // What is compared is the two readings of the written file, not the original values. So 300.0,
  // which the writer puts down as 300, is an integer to both readers and still agrees.
  const Json numbers = Json::array({0, -7, 42, 0.5, 300.0, 0.1, -2.75, 1e-7, true, false, nullptr});
  // Lists are spelled with Json::array because braces holding only pairs that start with a string
  // become an object. The record mixes empty and filled maps and lists at several depths, where
  // indentation is easiest to get wrong.
  const Json record = {
      {"name", "corvane_example"},
      {"eventCriteria",
       {{"eventType", "death"},
        {"schemaConditions", Json::array({{{"fieldPath", "stars"}, {"operator", "greater_equal"}, {"value", 3}}})}}},
      {"texts", texts},
      {"numbers", numbers},
      {"nested",
       {{"list", Json::array({Json::object(), Json::array(), {{"k", "v"}}})}, {"map", {{"z", 1}, {"a", "x"}}}}},
      {"empty", Json::object()},
      {"lists", Json::array({Json::array({1, Json::array({"a"})}), Json::array({{{"k", "v"}}})})}};
  corvane::test::TempFolder folder("yamlpeer");
  int n = 0;
  // Six documents, written0.yaml to written5.yaml, cover a map, lists, bare scalars and an empty
  // map at the top level.
  for (const Json& v : {sortedKeys(record), texts, numbers, Json("top level text"), Json(5), Json::object()})
    corvane::test::writeFile(folder / ("written" + std::to_string(n++) + ".yaml"), yamlEncode(v));
  expectSameReadings(folder.path());
}

// YAML 1.1 readings the dialect leaves out on purpose, and why.
struct Difference {
  const char* text;
  // Shown only when a check fails; it plays no part in the comparison.
  const char* reason;
};
// Examples of the gap: 010 is 10 here and 8 in PyYAML, 1:30 is text here and 90 there, and 1_000
// is a float here and an integer there, which the typed form keeps apart.
const Difference kDifferences[] = {
    {"a: 12345678901234567890", "integers are 64 bits; a larger one reads as a float (the writer writes 1e21 so)"},
    {"a: 010", "no octal integers: a leading zero is a decimal digit"},
    {"a: 1e3", "an exponent without a fraction still makes a float"},
    {"a: 1.5e3", "the exponent's sign is optional"},
    {"a: 1_000", "underscores are taken by the float reader only"},
    {"a: 0b101", "no binary integers"},
    {"a: 1:30", "no base-60 numbers"},
    {"a: 2024-01-02", "no timestamps: dates stay text"},
    {"a: .inf", "no infinities or NaN: the words stay text"},
    {"a: 0x1p-2", "hexadecimal floats with a binary exponent"},
    {"a: \"\\xe9\"", "\\x names a byte, not a character (a lone byte becomes U+FFFD)"},
    {"a: {b: }", "a flow map's empty value after a colon is an empty text"},
    {"a: b\tc", "tabs are two spaces everywhere, inside values too"},
    {"a: one\n  two", "no multi-line plain scalars"},
    {"- - a", "no compact nested sequences"},
    {"a: &x 1\nb: *x", "no anchors or aliases"},
    {"a: !!str 1", "no tags"},
};

TEST(YamlPeer, TheListedYaml11ReadingsStillDiffer) {
  corvane::test::TempFolder folder("yamldiff");
  // The position in the table gives the file name, d100.yaml for the first entry, and the loop
  // below builds the same name to find the peer's answer.
  for (std::size_t i = 0; i < std::size(kDifferences); ++i)
    corvane::test::writeFile(folder / ("d" + std::to_string(100 + i) + ".yaml"), kDifferences[i].text);
  auto peer = peerRead(folder.path());
  // Needed because the checks below ask for inequality: a failed peer run would give null for each
  // name, and they would pass without having compared anything.
  ASSERT_TRUE(peer.is_object());
  for (std::size_t i = 0; i < std::size(kDifferences); ++i) {
    const auto& d = kDifferences[i];
    auto ours = yamlParse(d.text);
    // A refusal is turned into the peer's error form. The two-line plain scalar, for example, is
    // an error here and "one two" in PyYAML, and so counts as a difference.
    nlohmann::json mine = ours ? oursTyped(*ours) : nlohmann::json{{"error", ours.error().message}};
    EXPECT_NE(mine, peer["d" + std::to_string(100 + i) + ".yaml"]) << d.text << " (" << d.reason << ")";
  }
}

}  // namespace
}  // namespace corvane::events::test
