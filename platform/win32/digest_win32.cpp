#include <windows.h>
#include <bcrypt.h>

#include <algorithm>

#include "platform/digest.h"

namespace corvane::platform {

template <std::size_t Size>
struct Digest<Size>::State {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  ~State() {
    if (hash) BCryptDestroyHash(hash);
    if (algorithm) BCryptCloseAlgorithmProvider(algorithm, 0);
  }
};

template <std::size_t Size>
Digest<Size>::Digest() : state_(std::make_unique<State>()) {
  if (BCryptOpenAlgorithmProvider(&state_->algorithm, Size == 32 ? BCRYPT_SHA256_ALGORITHM : BCRYPT_SHA1_ALGORITHM,
                                  nullptr, 0) == 0)
    BCryptCreateHash(state_->algorithm, &state_->hash, nullptr, 0, nullptr, 0, 0);
}

template <std::size_t Size>
Digest<Size>::~Digest() = default;

template <std::size_t Size>
void Digest<Size>::update(std::string_view bytes) {
  // CNG takes at most 4 GiB at a time.
  while (state_->hash && !bytes.empty()) {
    ULONG n = static_cast<ULONG>(std::min<std::size_t>(bytes.size(), 1u << 30));
    BCryptHashData(state_->hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())), n, 0);
    bytes.remove_prefix(n);
  }
}

template <std::size_t Size>
std::array<std::uint8_t, Size> Digest<Size>::finish() {
  std::array<std::uint8_t, Size> out{};
  if (state_->hash) BCryptFinishHash(state_->hash, out.data(), static_cast<ULONG>(out.size()), 0);
  return out;
}

template class Digest<32>;
template class Digest<20>;

}  // namespace corvane::platform
