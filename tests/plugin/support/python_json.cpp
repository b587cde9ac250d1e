/*
 * Sends the lines through a Python child process by way of a temporary folder and returns what it
 * prints, one result for each line. Tests can then compare whole reports as text, whatever spacing
 * the plug-in used: {"a":1} comes back as {"a": 1}.
 */
#include "tests/plugin/support/python_json.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "tests/support/temp_folder.h"

namespace corvane::test {

std::vector<std::string> readByPython(const std::vector<std::string>& lines) {
  TempFolder folder{"corvane-python-json"};
  std::string input;
  // A line must hold no line feed of its own, or the results would no longer pair up with the
  // input by index.
  for (const std::string& line : lines) input += line + "\n";
  writeFile(folder / "lines.txt", input);
  writeFile(folder / "read.py", "import json, sys\n"
                                "for raw in open(sys.argv[1], encoding='utf-8'):\n"
                                "    try:\n"
                                "        print(json.dumps(json.loads(raw)))\n"
                                "    except ValueError as e:\n"
                                "        print('error: ' + str(e))\n");
  std::string command = "python3 " + (folder / "read.py").string() + " " + (folder / "lines.txt").string();
  FILE* pipe = ::popen(command.c_str(), "r");
  std::vector<std::string> read;
  if (!pipe) {
    ADD_FAILURE() << "python3 does not start";
    return read;
  }
  std::string output;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  // A line that does not decode still exits with 0, so another status means that the script itself
  // failed.
  EXPECT_EQ(::pclose(pipe), 0) << output;
  for (std::size_t start = 0, end; (end = output.find('\n', start)) != std::string::npos; start = end + 1)
    read.push_back(output.substr(start, end - start));
  return read;
}

}  // namespace corvane::test
