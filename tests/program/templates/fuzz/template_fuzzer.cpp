// libFuzzer target: parse and render arbitrary bytes as a template (see fuzz_harness.h).
#include <cstddef>
#include <cstdint>

#include "tests/program/templates/fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  corvane::templates::fuzz::renderFuzzInput(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
