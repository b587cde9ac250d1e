/*
 * Computes SHA-256 or SHA-1 through OpenSSL, with the digest's size in bytes choosing between
 * them. The constructor readies the context, update may feed it in as many pieces as needed, and
 * finish ends it, so nothing can be added after that.
 */
#include <openssl/evp.h>

#include "platform/digest.h"

namespace corvane::platform {

template <std::size_t Size>
struct Digest<Size>::State {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  ~State() { EVP_MD_CTX_free(context); }
};

template <std::size_t Size>
Digest<Size>::Digest() : state_(std::make_unique<State>()) {
  EVP_DigestInit_ex(state_->context, Size == 32 ? EVP_sha256() : EVP_sha1(), nullptr);
}

template <std::size_t Size>
Digest<Size>::~Digest() = default;

template <std::size_t Size>
void Digest<Size>::update(std::string_view bytes) {
  EVP_DigestUpdate(state_->context, bytes.data(), bytes.size());
}

template <std::size_t Size>
std::array<std::uint8_t, Size> Digest<Size>::finish() {
  std::array<std::uint8_t, Size> out{};
  unsigned int length = 0;
  EVP_DigestFinal_ex(state_->context, out.data(), &length);
  return out;
}

// The template's bodies live here, so other sources can link only against these two sizes.
template class Digest<32>;
template class Digest<20>;

}  // namespace corvane::platform
