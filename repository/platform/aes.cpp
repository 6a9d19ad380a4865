#include "repository/platform/aes.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "repository/platform/text.h"

namespace repository {

namespace {

constexpr std::size_t kBlock = 16;

// One ECB context for a whole call: whole blocks go through OpenSSL in one pass (AES-NI where the
// processor has it), the stolen blocks one at a time. OpenSSL fails only when it cannot allocate.
class EcbCipher {
 public:
  EcbCipher(const AesKey& key, bool encrypt) : context_(EVP_CIPHER_CTX_new()) {
    ok_ = context_ != nullptr &&
          EVP_CipherInit_ex(context_.get(), EVP_aes_256_ecb(), nullptr, key.data(), nullptr,
                            encrypt ? 1 : 0) == 1 &&
          EVP_CIPHER_CTX_set_padding(context_.get(), 0) == 1;
  }

  // Enciphers or deciphers `blocks` whole blocks from `in` to `out`, which may be the same
  // place; false once anything failed.
  bool run(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) {
    // OpenSSL takes lengths as int: large inputs go in slices.
    constexpr std::size_t kSliceBlocks = (std::size_t{1} << 26) / kBlock;
    while (ok_ && blocks > 0) {
      const std::size_t now = std::min(blocks, kSliceBlocks);
      int written = 0;
      ok_ =
          EVP_CipherUpdate(context_.get(), out, &written, in, static_cast<int>(now * kBlock)) == 1;
      in += now * kBlock;
      out += now * kBlock;
      blocks -= now;
    }
    return ok_;
  }

 private:
  struct Free {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
  };
  std::unique_ptr<EVP_CIPHER_CTX, Free> context_;
  bool ok_ = false;
};

// The stealing step shared by both directions, in place, on the last whole block (block n - 1)
// and the r trailing bytes after it: the tail becomes the first r bytes of the cipher of the last
// whole block, and that block becomes the cipher of the old tail followed by the rest of it.
bool stealLastBlock(EcbCipher& cipher, std::uint8_t* data, std::size_t n, std::size_t r) {
  std::uint8_t borrowed[kBlock], joined[kBlock];
  if (!cipher.run(data + kBlock * (n - 1), borrowed, 1)) return false;
  std::memcpy(joined, data + kBlock * n, r);
  std::memcpy(joined + r, borrowed + r, kBlock - r);
  std::memcpy(data + kBlock * n, borrowed, r);
  return cipher.run(joined, data + kBlock * (n - 1), 1);
}

// Both directions have the same shape; only the cipher's direction differs.
bool runEcbCts(const AesKey& key, bool encrypt, std::span<std::uint8_t> data) {
  const std::size_t n = data.size() / kBlock, r = data.size() % kBlock;
  if (n == 0) {
    std::fill(data.begin(), data.end(), std::uint8_t{0});
    return true;
  }
  EcbCipher cipher(key, encrypt);
  return r == 0 ? cipher.run(data.data(), data.data(), n)
                : cipher.run(data.data(), data.data(), n - 1) &&
                      stealLastBlock(cipher, data.data(), n, r);
}

}  // namespace

bool decryptEcbCtsInPlace(const AesKey& key, std::span<std::uint8_t> data) {
  return runEcbCts(key, false, data);
}

std::optional<std::string> decryptEcbCts(const AesKey& key, std::string_view ciphertext) {
  std::string plaintext(ciphertext);
  if (!runEcbCts(key, false,
                 std::span(reinterpret_cast<std::uint8_t*>(plaintext.data()), plaintext.size())))
    return std::nullopt;
  return plaintext;
}

std::optional<std::string> encryptEcbCts(const AesKey& key, std::string_view plaintext) {
  if (plaintext.size() > 0 && plaintext.size() < kBlock) return std::nullopt;
  std::string ciphertext(plaintext);
  if (!runEcbCts(key, true,
                 std::span(reinterpret_cast<std::uint8_t*>(ciphertext.data()), ciphertext.size())))
    return std::nullopt;
  return ciphertext;
}

std::optional<AesKey> parseAesKey(std::string_view hex) {
  if (hex.size() != 64) return std::nullopt;
  AesKey key;
  for (std::size_t i = 0; i < key.size(); ++i) {
    const int high = hexDigitValue(hex[2 * i]), low = hexDigitValue(hex[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    key[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return key;
}

}  // namespace repository
