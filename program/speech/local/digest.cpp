/*
 * Hashes a whole byte string in one call; the text is 64 characters long for SHA-256 and 40 for
 * SHA-1.
 */
#include "program/speech/local/digest.h"

namespace corvane::speech {

std::string sha256Hex(std::string_view bytes) {
  Sha256 hash;
  hash.update(bytes);
  return hexOf(hash.finish());
}

std::string sha1Hex(std::string_view bytes) {
  Sha1 hash;
  hash.update(bytes);
  return hexOf(hash.finish());
}

}  // namespace corvane::speech
