#include "tests/program/web/http_client.h"

#include <strings.h>

#include <curl/curl.h>

namespace corvane::test {
namespace {

struct Global {
  Global() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};
const Global global;

size_t collectBody(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

size_t collectHeader(char* data, size_t size, size_t n, void* out) {
  std::string line(data, size * n);
  auto colon = line.find(':');
  if (colon != std::string::npos) {
    std::string name = line.substr(0, colon);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ')) value.erase(0, 1);
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.pop_back();
    (*static_cast<std::map<std::string, std::string>*>(out))[name] = value;
  }
  return size * n;
}

HttpAnswer perform(CURL* curl, const std::string& method, const std::string& url, const std::string& body,
                   const std::vector<std::string>& headers) {
  HttpAnswer answer;
  curl_slist* list = nullptr;
  bool typed = false;
  for (const auto& h : headers) {
    list = curl_slist_append(list, h.c_str());
    typed = typed || (h.size() >= 13 && strncasecmp(h.c_str(), "Content-Type:", 13) == 0);
  }
  // A body is JSON, as a mod sends it, unless the test says otherwise (libcurl would call it a form).
  if (!typed && (method == "POST" || !body.empty())) list = curl_slist_append(list, "Content-Type: application/json");
  list = curl_slist_append(list, "Expect:");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collectBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, collectHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &answer.headers);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);  // resets the body settings of an earlier call
  curl_easy_setopt(curl, CURLOPT_NOBODY, method == "HEAD" ? 1L : 0L);
  if (method == "POST" || !body.empty()) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  }
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST,
                   method == "GET" || method == "HEAD" || method == "POST" ? nullptr : method.c_str());
  CURLcode code = curl_easy_perform(curl);
  if (code == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
  else answer.error = curl_easy_strerror(code);
  curl_slist_free_all(list);
  return answer;
}

}  // namespace

HttpAnswer httpCall(const std::string& method, const std::string& url, const std::string& body,
                    const std::vector<std::string>& headers) {
  HttpSession session;
  return session.call(method, url, body, headers);
}

HttpSession::HttpSession() : curl_(curl_easy_init()) {}
HttpSession::~HttpSession() { curl_easy_cleanup(static_cast<CURL*>(curl_)); }

HttpAnswer HttpSession::call(const std::string& method, const std::string& url, const std::string& body,
                             const std::vector<std::string>& headers) {
  auto answer = perform(static_cast<CURL*>(curl_), method, url, body, headers);
  long made = 0;
  curl_easy_getinfo(static_cast<CURL*>(curl_), CURLINFO_NUM_CONNECTS, &made);
  connections_ += made;
  return answer;
}

StreamReader::StreamReader(const std::string& url) {
  thread_ = std::thread([this, url] {
    CURL* curl = curl_easy_init();
    struct Sink {
      StreamReader* self;
    } sink{this};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(
        curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t n, void* out) -> size_t {
          auto* self = static_cast<Sink*>(out)->self;
          std::lock_guard lock(self->mutex_);
          self->data_.append(data, size * n);
          return size * n;
        });
    // The progress callback ends the transfer when the reader is destroyed.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(
        curl, CURLOPT_XFERINFOFUNCTION, +[](void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) -> int {
          return static_cast<StreamReader*>(self)->stop_.load() ? 1 : 0;
        });
    curl_easy_perform(curl);
    curl_easy_cleanup(curl);
  });
}

StreamReader::~StreamReader() {
  stop_ = true;
  thread_.join();
}

std::string StreamReader::received() const {
  std::lock_guard lock(mutex_);
  return data_;
}

int StreamReader::count(const std::string& needle) const {
  std::lock_guard lock(mutex_);
  int n = 0;
  for (auto at = data_.find(needle); at != std::string::npos; at = data_.find(needle, at + needle.size())) ++n;
  return n;
}

}  // namespace corvane::test
