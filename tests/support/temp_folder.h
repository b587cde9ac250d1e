#pragma once
// A fresh temporary folder (a program folder, a HOME, a runtime folder) removed when it goes out of scope.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::test {

class TempFolder {
 public:
  explicit TempFolder(std::string_view tag = "corvane");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view child) const { return path_ / child; }

 private:
  std::filesystem::path path_;
};

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, std::string_view bytes);
// The files of folder whose names start with prefix and end with suffix, sorted by name.
std::vector<std::filesystem::path> filesNamed(const std::filesystem::path& folder, std::string_view prefix,
                                              std::string_view suffix);

}  // namespace corvane::test
