// HTTP client on WinHTTP. One session handle for the program (WinHTTP pools connections per session);
// a request handle per call. WinHTTP has no overall time-out, so each phase gets what is left of the
// call's budget and the body is read against the same deadline.
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "platform/http_client.h"

namespace corvane::platform {
namespace {

using Steady = std::chrono::steady_clock;

std::wstring widen(std::string_view s) {
  if (s.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}

std::string narrow(std::wstring_view s) {
  if (s.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n, nullptr, nullptr);
  return out;
}

HINTERNET session() {
  static std::once_flag once;
  static HINTERNET handle = nullptr;
  std::call_once(once, [] {
    handle =
        WinHttpOpen(L"Corvane", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    if (!handle)  // before Windows 8.1 there is no automatic proxy type
      handle =
          WinHttpOpen(L"Corvane", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  });
  return handle;
}

struct Handle {
  HINTERNET h = nullptr;
  ~Handle() {
    if (h) WinHttpCloseHandle(h);
  }
};

// The request handle, which a stop request closes from another thread: WinHTTP then ends the blocked
// call at once with ERROR_WINHTTP_OPERATION_CANCELLED.
class RequestHandle {
 public:
  explicit RequestHandle(HINTERNET h) : h_(h) {}
  ~RequestHandle() { close(); }
  HINTERNET get() const { return h_.load(); }
  void close() {
    if (HINTERNET h = h_.exchange(nullptr)) WinHttpCloseHandle(h);
  }

 private:
  std::atomic<HINTERNET> h_;
};

std::string reasonOf(DWORD err) {
  switch (err) {
    case ERROR_WINHTTP_TIMEOUT: return "the operation timed out";
    case ERROR_WINHTTP_CANNOT_CONNECT: return "can't connect to the server";
    case ERROR_WINHTTP_NAME_NOT_RESOLVED: return "the server name can't be resolved";
    case ERROR_WINHTTP_CONNECTION_ERROR: return "the connection was reset";
    case ERROR_WINHTTP_SECURE_FAILURE: return "the secure connection failed";
    case ERROR_WINHTTP_INVALID_URL: return "the URL is not valid";
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME: return "the URL's scheme is not supported";
    case ERROR_WINHTTP_OPERATION_CANCELLED: return std::string(kHttpCancelled);
    default: return "WinHTTP error " + std::to_string(err);
  }
}

}  // namespace

Result<HttpResponse> httpSend(const HttpRequest& request) {
  const auto cap = request.sink ? kHttpDownloadTimeout : kHttpMaxTimeout;
  auto timeout = std::min(request.timeout, cap);
  if (timeout.count() <= 0) timeout = cap;
  const auto deadline = Steady::now() + timeout;
  const std::string where = request.method + " " + urlForMessages(request.url);
  auto failure = [&](DWORD err) -> Result<HttpResponse> {
    if (request.stop.stop_requested()) err = ERROR_WINHTTP_OPERATION_CANCELLED;
    else if (Steady::now() >= deadline) err = ERROR_WINHTTP_TIMEOUT;
    return fail(where + ": " + reasonOf(err), static_cast<int>(err));
  };
  auto left = [&]() -> int {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now()).count();
    return static_cast<int>(std::max<long long>(ms, 1));
  };

  if (request.stop.stop_requested()) return failure(ERROR_WINHTTP_OPERATION_CANCELLED);
  HINTERNET s = session();
  if (!s) return failure(GetLastError());

  std::wstring url = widen(request.url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  parts.dwSchemeLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) return failure(GetLastError());
  std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
  path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (path.empty()) path = L"/";
  const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;

  Handle connection{WinHttpConnect(s, host.c_str(), parts.nPort, 0)};
  if (!connection.h) return failure(GetLastError());
  RequestHandle call{WinHttpOpenRequest(connection.h, widen(request.method).c_str(), path.c_str(), nullptr,
                                        WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                        secure ? WINHTTP_FLAG_SECURE : 0)};
  if (!call.get()) return failure(GetLastError());
  std::stop_callback cancel(request.stop, [&call] { call.close(); });
  // Local engines on this PC never go through a proxy.
  if (host == L"localhost" || host == L"127.0.0.1" || host == L"[::1]" || host == L"::1") {
    WINHTTP_PROXY_INFO direct{WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr};
    WinHttpSetOption(call.get(), WINHTTP_OPTION_PROXY, &direct, sizeof direct);
  }
  // WinHTTP follows redirects by itself (never from HTTPS to HTTP), which a download wants too.
  if (request.noRedirects) {
    DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    WinHttpSetOption(call.get(), WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never);
  }
  DWORD decompress = WINHTTP_DECOMPRESSION_FLAG_ALL;
  WinHttpSetOption(call.get(), WINHTTP_OPTION_DECOMPRESSION, &decompress, sizeof decompress);
  WinHttpSetTimeouts(call.get(), left(), left(), left(), left());

  std::wstring headers;
  for (const auto& h : request.headers) headers += widen(h.name) + L": " + widen(h.value) + L"\r\n";

  const auto sent = Steady::now();
  BOOL ok = WinHttpSendRequest(call.get(), headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                               headers.empty() ? 0 : static_cast<DWORD>(-1),
                               request.body.empty() ? WINHTTP_NO_REQUEST_DATA : const_cast<char*>(request.body.data()),
                               static_cast<DWORD>(request.body.size()), static_cast<DWORD>(request.body.size()), 0);
  if (!ok) return failure(GetLastError());
  WinHttpSetTimeouts(call.get(), left(), left(), left(), left());
  if (!WinHttpReceiveResponse(call.get(), nullptr)) return failure(GetLastError());

  HttpResponse response;
  response.headersAfter = std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - sent);
  DWORD status = 0, size = sizeof status;
  WinHttpQueryHeaders(call.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                      &status, &size, WINHTTP_NO_HEADER_INDEX);
  response.status = static_cast<int>(status);

  DWORD rawSize = 0;
  WinHttpQueryHeaders(call.get(), WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &rawSize,
                      WINHTTP_NO_HEADER_INDEX);
  if (rawSize > 0) {
    std::wstring raw(rawSize / sizeof(wchar_t), L'\0');
    if (WinHttpQueryHeaders(call.get(), WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, raw.data(),
                            &rawSize, WINHTTP_NO_HEADER_INDEX)) {
      std::string text = narrow(raw.c_str());
      std::size_t start = text.find("\r\n");  // past the status line
      while (start != std::string::npos && start + 2 < text.size()) {
        std::size_t end = text.find("\r\n", start + 2);
        std::string line = text.substr(start + 2, end == std::string::npos ? std::string::npos : end - start - 2);
        auto colon = line.find(':');
        if (colon != std::string::npos) {
          std::string value = line.substr(colon + 1);
          value.erase(0, value.find_first_not_of(" \t"));
          response.headers.push_back({line.substr(0, colon), value});
        }
        start = end;
      }
    }
  }

  if (request.method == "HEAD") return response;
  std::vector<char> storage(request.sink ? 256 * 1024 : 64 * 1024);
  char* buffer = storage.data();
  for (;;) {
    if (Steady::now() >= deadline) return failure(ERROR_WINHTTP_TIMEOUT);
    WinHttpSetTimeouts(call.get(), left(), left(), left(), left());
    DWORD got = 0;
    if (!WinHttpReadData(call.get(), buffer, static_cast<DWORD>(storage.size()), &got)) return failure(GetLastError());
    if (got == 0) break;
    if (request.sink) {
      if (auto taken = request.sink(response, std::string_view(buffer, got)); !taken)
        return std::unexpected(taken.error());
      continue;
    }
    std::size_t room = request.maxBody - std::min(request.maxBody, response.body.size());
    if (got > room) {
      response.body.append(buffer, room);
      response.bodyCut = true;
      break;
    }
    response.body.append(buffer, got);
  }
  return response;
}

}  // namespace corvane::platform
