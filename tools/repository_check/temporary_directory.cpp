/*
 * Makes a uniquely named folder in the system's temporary folder and removes it, with its
 * contents, when the object is destroyed.
 */
#include "tools/repository_check/temporary_directory.h"

#include <stdlib.h>

#include <system_error>

namespace repository::check {

TemporaryDirectory::TemporaryDirectory() {
  std::error_code error;
  const auto base = std::filesystem::temp_directory_path(error);
  if (error) return;
  std::string pattern = (base / "repository-check-XXXXXX").string();
  // mkdtemp fills in the XXXXXX inside the buffer itself, so the name is kept only when the folder
  // was made; otherwise the path stays empty.
  if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace repository::check
