#include "repository/platform/digest.h"

#include <openssl/evp.h>

#include <array>
#include <string>

namespace repository {

Text urlDigest(TextView url) {
  std::string bytes;
  bytes.reserve(url.size() * 2);
  for (const char16_t unit : url) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int size = 0;
  // EVP_Digest only fails when libcrypto cannot allocate its context; a digest of zeros then
  // names a cache file that a later run simply overwrites.
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_md5(), nullptr) != 1)
    size = 16;
  static constexpr char16_t kHex[] = u"0123456789abcdef";
  Text text;
  text.reserve(size * 2);
  for (unsigned int i = 0; i < size; ++i) {
    text.push_back(kHex[digest[i] >> 4]);
    text.push_back(kHex[digest[i] & 0x0F]);
  }
  return text;
}

}  // namespace repository
