#pragma once
// A real HTTP client (libcurl) for the web tests.
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corvane::test {

struct HttpAnswer {
  long status = 0;  // 0 when the request failed
  std::string body;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string error;
  std::string header(const std::string& lowerName) const {
    auto it = headers.find(lowerName);
    return it == headers.end() ? std::string() : it->second;
  }
  bool has(const std::string& lowerName) const { return headers.contains(lowerName); }
};

// One request on a connection of its own. Headers as "Name: value"; a request with a body (or a POST)
// says "Content-Type: application/json" unless the headers name a type.
HttpAnswer httpCall(const std::string& method, const std::string& url, const std::string& body = {},
                    const std::vector<std::string>& headers = {});

// A client that keeps one connection and reuses it for every call (keep-alive). One thread at a time.
class HttpSession {
 public:
  HttpSession();
  ~HttpSession();
  HttpAnswer call(const std::string& method, const std::string& url, const std::string& body = {},
                  const std::vector<std::string>& headers = {});
  // New connections opened over all calls (1 when keep-alive held).
  long connectionsMade() const { return connections_; }

 private:
  void* curl_;
  long connections_ = 0;
};

// Reads an event stream on a thread of its own until destroyed.
class StreamReader {
 public:
  explicit StreamReader(const std::string& url);
  ~StreamReader();
  // Asks the reader to end without waiting for it (the destructor waits).
  void requestStop() { stop_ = true; }
  std::string received() const;
  int count(const std::string& needle) const;

 private:
  mutable std::mutex mutex_;  // guards data_
  std::string data_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace corvane::test
