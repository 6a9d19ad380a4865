/*
 * Creates a uniquely named folder under the system temporary directory and makes it the working
 * directory while the object lives. On destruction it returns to the previous directory and
 * removes the folder. The helpers read and write whole files in binary mode.
 */
#include "tests/support/working_directory.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <system_error>

namespace repository::tests {

TemporaryWorkingDirectory::TemporaryWorkingDirectory()
    : previous_(std::filesystem::current_path()) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "repository-test-XXXXXX").string();
  // mkdtemp fills in the X characters in place; a failure fails the test, but the constructor
  // still goes on.
  if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot create " << pattern;
  path_ = pattern;
  std::filesystem::current_path(path_);
}

TemporaryWorkingDirectory::~TemporaryWorkingDirectory() {
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
  // Owner permissions are added back first, so a test that removed them cannot stop the removal;
  // every error here is ignored.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::string readBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> readLogLines(const std::filesystem::path& path) {
  const std::string bytes = readBytes(path);
  std::vector<std::string> lines;
  // Only text ending in CR LF counts: "a\r\nb" gives just "a", and a lone LF stays inside its
  // line.
  for (std::size_t start = 0, end; (end = bytes.find("\r\n", start)) != std::string::npos;
       start = end + 2)
    lines.push_back(bytes.substr(start, end - start));
  return lines;
}

}  // namespace repository::tests
