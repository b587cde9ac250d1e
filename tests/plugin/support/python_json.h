#pragma once
// The plug-in's lines as a Python reader sees them: each line decoded by Python's json module and written
// back by json.dumps (keys in the line's order, ", " and ": " between items), or "error: ..." for a line
// that does not decode.
#include <string>
#include <vector>

namespace corvane::test {

std::vector<std::string> readByPython(const std::vector<std::string>& lines);

}  // namespace corvane::test
