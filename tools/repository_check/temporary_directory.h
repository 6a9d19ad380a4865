#pragma once
// The checker's own folder under the system's temporary folder (mkdtemp), where the thumbnails
// are downloaded; removed with everything in it when the object goes, on every path out of the
// program that runs destructors. The program removes it on the signals that end it as well (see
// signal_cleanup.h).

#include <filesystem>

namespace repository::check {

class TemporaryDirectory {
 public:
  TemporaryDirectory();
  ~TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  // Empty when the folder could not be made.
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace repository::check
