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

  // Enciphers or deciphers `blocks` whole blocks from `in` to `out`; false once anything failed.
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

// The stealing step shared by both directions, on the last whole block `last` (at block n - 1)
// and the r trailing bytes `tail` (at byte 16n): the tail of the result is the first r bytes of
// the cipher of `last`; block n - 1 is the cipher of the tail followed by the rest of that block.
bool stealLastBlock(EcbCipher& cipher, const std::uint8_t* in, std::uint8_t* out, std::size_t n,
                    std::size_t r) {
  std::uint8_t borrowed[kBlock], joined[kBlock];
  if (!cipher.run(in + kBlock * (n - 1), borrowed, 1)) return false;
  std::memcpy(out + kBlock * n, borrowed, r);
  std::memcpy(joined, in + kBlock * n, r);
  std::memcpy(joined + r, borrowed + r, kBlock - r);
  return cipher.run(joined, out + kBlock * (n - 1), 1);
}

// Both directions have the same shape; only the cipher's direction differs.
std::optional<std::string> runEcbCts(const AesKey& key, bool encrypt, std::string_view input) {
  const std::size_t n = input.size() / kBlock, r = input.size() % kBlock;
  std::string output(input.size(), '\0');
  if (n == 0) return output;
  EcbCipher cipher(key, encrypt);
  const auto* in = reinterpret_cast<const std::uint8_t*>(input.data());
  auto* out = reinterpret_cast<std::uint8_t*>(output.data());
  const bool done = r == 0 ? cipher.run(in, out, n)
                           : cipher.run(in, out, n - 1) && stealLastBlock(cipher, in, out, n, r);
  if (!done) return std::nullopt;
  return output;
}

}  // namespace

std::optional<std::string> decryptEcbCts(const AesKey& key, std::string_view ciphertext) {
  return runEcbCts(key, false, ciphertext);
}

std::optional<std::string> encryptEcbCts(const AesKey& key, std::string_view plaintext) {
  if (plaintext.size() > 0 && plaintext.size() < kBlock) return std::nullopt;
  return runEcbCts(key, true, plaintext);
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
