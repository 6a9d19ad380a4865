/*
 * Checks the AES-256 functions that use ECB with ciphertext stealing against the FIPS-197 example,
 * a stolen tail, round trips at several lengths, inputs shorter than one block, and key parsing.
 * Every test shares kFipsKey, and fromHex builds the byte strings that the expected values are
 * compared with.
 */
#include "repository/platform/aes.h"

#include <gtest/gtest.h>

namespace repository {
namespace {

// Turns each pair of hex digits into one byte; because the loop needs i + 1 < size, a trailing odd
// digit is dropped, and std::stoi throws on a pair that is not hex.
std::string fromHex(std::string_view hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return bytes;
}

// Parsed once at static initialisation and dereferenced without a check, so the literal must stay
// exactly 64 hex digits.
const AesKey kFipsKey =
    *parseAesKey("000819304d06603ce44daf5fc05ed62e689b1ee62bc7f7831c7e8cec6557a7c0");

TEST(Aes, MatchesTheFips197Aes256Example) {
  const std::string plain = fromHex("00112233445566778899aabbccddeeff");
  const std::string cipher = fromHex("8ea2b7ca516745bfeafc49904b496089");
  EXPECT_EQ(encryptEcbCts(kFipsKey, plain), cipher);
  EXPECT_EQ(decryptEcbCts(kFipsKey, cipher), plain);
}

TEST(Aes, StealsTheTailOfTheLastWholeBlock) {
  // The last byte is the first byte of the cipher of the whole block (the FIPS example); the block
  // before it is the cipher of the tail followed by the rest of that cipher.
  const std::string plain = fromHex("00112233445566778899aabbccddeeff42");
  const std::string cipher = fromHex("e40d316ea06ae0dc830a13c1760f60cb8e");
  EXPECT_EQ(encryptEcbCts(kFipsKey, plain), cipher);
  EXPECT_EQ(decryptEcbCts(kFipsKey, cipher), plain);
}

// Lengths 16 and 32 are whole blocks, 17, 31 and 37 steal a partial tail, and 1000 spans many
// blocks; each must keep its length, change its bytes and decrypt back.
TEST(Aes, RoundTripsEveryLengthFromOneBlockOnKeepingTheLength) {
  for (const std::size_t length : {16u, 17u, 31u, 32u, 37u, 1000u}) {
    SCOPED_TRACE(length);
    std::string plain(length, '\0');
    for (std::size_t i = 0; i < length; ++i)
      plain[i] = static_cast<char>(i * 7 + 3);
    const auto cipher = encryptEcbCts(kFipsKey, plain);
    ASSERT_TRUE(cipher);
    EXPECT_EQ(cipher->size(), length);
    EXPECT_NE(*cipher, plain);
    EXPECT_EQ(decryptEcbCts(kFipsKey, *cipher), plain);
  }
}

// Below one block the two directions differ: decryption returns as many zero bytes as it was
// given, while encryption refuses a nonempty input with nullopt; the empty string gives the empty
// string both ways.
TEST(Aes, LeavesInputsShorterThanOneBlockUndeciphered) {
  EXPECT_EQ(decryptEcbCts(kFipsKey, ""), "");
  EXPECT_EQ(decryptEcbCts(kFipsKey, "fifteen bytes!!"), std::string(15, '\0'));
  EXPECT_EQ(encryptEcbCts(kFipsKey, "fifteen bytes!!"), std::nullopt);
  EXPECT_EQ(encryptEcbCts(kFipsKey, ""), "");
}

// Exactly 64 digits in either case are accepted, one digit more or less or any non-hex digit is
// rejected, and the last pair "fF" lands in byte 31 of the 32-byte key as 0xFF.
TEST(Aes, ParsesKeysOfExactlySixtyFourHexDigits) {
  EXPECT_TRUE(parseAesKey(std::string(64, 'A')));
  EXPECT_EQ((*parseAesKey(std::string(62, '0') + "fF"))[31], 0xFF);
  EXPECT_FALSE(parseAesKey(std::string(63, '0')));
  EXPECT_FALSE(parseAesKey(std::string(65, '0')));
  EXPECT_FALSE(parseAesKey(std::string(63, '0') + "g"));
  EXPECT_FALSE(parseAesKey(""));
}

}  // namespace
}  // namespace repository
