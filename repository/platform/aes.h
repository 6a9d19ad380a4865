#pragma once
// AES-256 (FIPS-197, through OpenSSL's libcrypto) in ECB mode with ciphertext stealing: every
// 16-byte block is enciphered on its own with the same key, and a last partial block borrows the
// tail of the block before it, so a ciphertext is exactly as long as its plaintext. There is no
// header, no padding and no integrity check.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace repository {

using AesKey = std::array<std::uint8_t, 32>;

// Deciphers `data` in place. Data of 1 to 15 bytes cannot have been produced by stealing: nothing
// is decrypted and the data become all zero bytes. False only when the cipher cannot be set up
// (out of memory).
bool decryptEcbCtsInPlace(const AesKey& key, std::span<std::uint8_t> data);

// The plaintext of `ciphertext`, of the same length. A ciphertext of 1 to 15 bytes cannot have
// been produced by stealing: nothing is decrypted and the plaintext is all zero bytes. Nothing
// only when the cipher cannot be set up (out of memory).
std::optional<std::string> decryptEcbCts(const AesKey& key, std::string_view ciphertext);

// The ciphertext of `plaintext`, of the same length; nothing for a plaintext of 1 to 15 bytes,
// which has no whole block to steal from.
std::optional<std::string> encryptEcbCts(const AesKey& key, std::string_view plaintext);

// A key from 64 hexadecimal digits (either case); nothing for any other text.
std::optional<AesKey> parseAesKey(std::string_view hex);

}  // namespace repository
