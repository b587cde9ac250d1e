// libFuzzer target: the YAML reader on any bytes, and the writer on whatever it reads. The reader must
// end (an error is fine) without a crash, a hang or unbounded memory.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "program/events/yaml.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto value = corvane::events::yamlParse(text);
  if (value) {
    std::string written = corvane::events::yamlEncode(*value);
    (void)corvane::events::yamlParse(written);
  }
  return 0;
}
