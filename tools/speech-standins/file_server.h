#pragma once
// The loopback file server of the local engine tests: it stands for the release hosts, the model host
// and the code-hosting service's release list. It serves the files of one folder by path on 127.0.0.1
// (GET only), streamed from disk, with a Content-Length unless the path is set to go without one
// (chunked); answers set paths with a fixed body and status; redirects set paths elsewhere; and records
// every request (method, path, headers). A path may be held: its requests wait until it is released.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane::tools {

struct FileRequest {
  std::string method;
  std::string target;  // path and query as sent
  std::string path;
  std::map<std::string, std::string> headers;  // names in lower case
};

class FileServer {
 public:
  explicit FileServer(std::filesystem::path root);
  ~FileServer();
  FileServer(const FileServer&) = delete;
  FileServer& operator=(const FileServer&) = delete;

  unsigned short port() const;
  std::string url(std::string_view path = "") const;
  const std::filesystem::path& root() const;

  // The file at path goes without a Content-Length (chunked transfer).
  void withoutLength(const std::string& path);
  // GET path answers this status and body.
  void answer(const std::string& path, int status, std::string body, std::string contentType = "application/json");
  // GET from answers 302 with Location to.
  void redirect(const std::string& from, const std::string& to);

  // Requests for path wait (and are recorded) until it is released.
  void hold(const std::string& path);
  void release(const std::string& path);

  std::vector<FileRequest> requests() const;
  // How many requests asked for the path.
  int count(const std::string& path) const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace corvane::tools
