#pragma once
// Where the checks find the checkout and the files the build made. The paths come from one file that the
// build generates, not from every compile's flags, so that a compiler cache serves every checkout and
// build folder with the same objects.
#include <filesystem>
#include <string>
#include <string_view>

namespace corvane::test {

// The checkout the tree was built from.
const std::filesystem::path& sourceRoot();
// Its tests folder (fixtures, golden files, helper scripts).
std::filesystem::path testsRoot();
// The file of one of the build's targets that the checks start or load ("Corvane", "corvane_plugin",
// "simhost" ...). A name the build does not list ends the test program with a message naming it.
std::string builtFile(std::string_view target);

}  // namespace corvane::test
