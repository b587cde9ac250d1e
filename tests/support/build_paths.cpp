#include "tests/support/build_paths.h"

#include <cstdio>
#include <cstdlib>

// Defined in the file the build generates (tests/support/CMakeLists.txt).
namespace corvane::test::generated {
struct BuiltFile {
  const char* target;
  const char* path;  // empty when the target is not part of this build
};
extern const char* const kSourceRoot;
extern const BuiltFile kBuiltFiles[];
extern const int kBuiltFileCount;
}  // namespace corvane::test::generated

namespace corvane::test {

const std::filesystem::path& sourceRoot() {
  static const std::filesystem::path root(generated::kSourceRoot);
  return root;
}

std::filesystem::path testsRoot() { return sourceRoot() / "tests"; }

std::string builtFile(std::string_view target) {
  for (int i = 0; i < generated::kBuiltFileCount; ++i) {
    const auto& file = generated::kBuiltFiles[i];
    if (target == file.target && *file.path != '\0') return file.path;
  }
  std::fprintf(stderr, "the build lists no file for the target \"%.*s\" (tests/support/CMakeLists.txt)\n",
               static_cast<int>(target.size()), target.data());
  std::abort();
}

}  // namespace corvane::test
