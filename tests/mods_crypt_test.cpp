/*
 * Runs the MODS_CRYPT tool through std::system, with its standard error redirected to a file named
 * "errors", and reads back the exit status and messages. Encrypting with the project key must give
 * bytes that decryptEcbCts with modsKey() turns back into the document, and the tool's decrypt
 * must restore it. An explicit --key of 64 hexadecimal digits is used instead of the project key.
 * Bad input ends with status 1 and a message, and an unknown command with status 2 and usage.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "repository/catalogue/mods_key.h"
#include "repository/platform/aes.h"
#include "tests/support/working_directory.h"

namespace repository {
namespace {

struct Outcome {
  int status;
  std::string errors;
};

Outcome run(const std::string& arguments) {
  // Each run's redirect rewrites "errors", so the text read belongs to that run. A run that does
  // not exit normally reports -1.
  const int raw = std::system((std::string(MODS_CRYPT) + " " + arguments + " 2>errors").c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, tests::readBytes("errors")};
}

TEST(ModsCrypt, EncryptsWithTheProjectKeyAndDecryptsAgain) {
  tests::TemporaryWorkingDirectory directory;
  // The document is 25 bytes: more than one 16-byte block but not a whole number of them.
  const std::string document = "{\"mods\":[{\"name\":\"a\"}]}  ";
  tests::writeBytes("plain.json", document);
  ASSERT_EQ(run("encrypt plain.json served.bin").status, 0);
  const std::string served = tests::readBytes("served.bin");
  EXPECT_EQ(decryptEcbCts(modsKey(), served), document);
  ASSERT_EQ(run("decrypt served.bin back.json").status, 0);
  EXPECT_EQ(tests::readBytes("back.json"), document);

  const std::string otherKey(64, '7');
  ASSERT_EQ(run("encrypt plain.json other.bin --key " + otherKey).status, 0);
  // A key of 64 '7' digits parses, and the file decrypts with that key.
  EXPECT_EQ(decryptEcbCts(*parseAesKey(otherKey), tests::readBytes("other.bin")), document);
}

TEST(ModsCrypt, RefusesMissingFilesBadKeysAndShortDocuments) {
  tests::TemporaryWorkingDirectory directory;
  // plain.json is 19 bytes, enough for one block. short.json's 2 bytes are not.
  tests::writeBytes("plain.json", "{\"mods\":[]}        ");
  tests::writeBytes("short.json", "{}");
  const struct {
    std::string arguments;
    int status;
    std::string message;
  } cases[] = {
      {"encrypt missing.json out.bin", 1, "cannot read missing.json"},
      {"encrypt plain.json out.bin --key 1234", 1, "64 hexadecimal digits"},
      {"encrypt plain.json out.bin --key " + std::string(63, '0') + "x", 1, "64 hexadecimal"},
      {"encrypt short.json out.bin", 1, "shorter than one 16-byte block"},
      {"encrypt plain.json missing/out.bin", 1, "cannot write missing/out.bin"},
      {"scramble plain.json out.bin", 2, "usage"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const Outcome outcome = run(c.arguments);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_NE(outcome.errors.find(c.message), std::string::npos) << outcome.errors;
  }
  // No failing run leaves an output file behind, including those that failed after reading their
  // input.
  EXPECT_FALSE(std::filesystem::exists("out.bin"));
}

}  // namespace
}  // namespace repository
