#pragma once
// SHA-256 and SHA-1 from the system's cryptography (OpenSSL's libcrypto on POSIX, CNG on Windows), fed
// in pieces: the digests of downloads are computed at the speed the data arrives. One thread at a time
// per object.
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

namespace corvane::platform {

template <std::size_t Size>
class Digest {
 public:
  Digest();
  ~Digest();
  Digest(const Digest&) = delete;
  Digest& operator=(const Digest&) = delete;
  void update(std::string_view bytes);
  // The digest of everything fed so far; the object is spent afterwards.
  std::array<std::uint8_t, Size> finish();

  struct State;

 private:
  std::unique_ptr<State> state_;
};

using Sha256 = Digest<32>;
using Sha1 = Digest<20>;

}  // namespace corvane::platform
