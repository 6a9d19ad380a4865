/*
 * Reads a whole regular file into writable memory that is mapped in whole pages and optionally
 * counted against a MemoryBudget, so a reader can discard pages it has consumed while it goes on.
 * read() opens the file through OpenFile, rejects oversized files, takes the budget, maps, then
 * fills the mapping with readMeasured. release() unmaps and gives the budget back; it runs at the
 * start of read(), on read()'s failures, in move assignment and in the destructor.
 */
#include "repository/platform/file_buffer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "repository/platform/files.h"
#include "repository/platform/mapped_memory.h"

namespace repository {

namespace {

class OpenFile {
 public:
  explicit OpenFile(TextView path) : fd_(openRegularFile(path, size_)) {}
  ~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int fd() const { return fd_; }
  std::int64_t size() const { return size_; }

 private:
  // Declared before fd_, so it is already 0 when the constructor's openRegularFile writes it, and
  // it stays 0 when the open fails.
  std::int64_t size_ = 0;
  int fd_;
};

}  // namespace

FileBuffer::FileBuffer(FileBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, 0)),
      released_(std::exchange(other.released_, 0)),
      budget_(std::exchange(other.budget_, nullptr)) {}

FileBuffer& FileBuffer::operator=(FileBuffer&& other) noexcept {
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mapped_ = std::exchange(other.mapped_, 0);
    released_ = std::exchange(other.released_, 0);
    budget_ = std::exchange(other.budget_, nullptr);
  }
  return *this;
}

FileBuffer::Status FileBuffer::read(TextView path, std::uint64_t limit, MemoryBudget* budget) {
  release();
  const OpenFile file(path);
  if (file.fd() < 0) return Status::CannotOpen;
  const auto size = static_cast<std::uint64_t>(file.size());
  // The SIZE_MAX / 2 bound keeps the page rounding in mappedSize from overflowing.
  if (size > limit || size > SIZE_MAX / 2) return Status::TooLarge;
  if (size == 0) return Status::Read;

  // With 4096-byte pages, a 5000-byte file maps 8192 bytes.
  const std::size_t mapped = mappedSize(static_cast<std::size_t>(size));
  if (budget) {
    try {
      budget->take(mapped);
    } catch (const std::bad_alloc&) {
      return Status::TooLarge;
    }
  }
  void* memory = mappedMemory().map(mapped, MappingUse::FileInput);
  if (memory == nullptr) {
    if (budget) budget->giveBack(mapped);
    return Status::TooLarge;
  }
  data_ = static_cast<std::uint8_t*>(memory);
  mapped_ = mapped;
  budget_ = budget;

  const auto filled =
      readMeasured(file.fd(), reinterpret_cast<char*>(data_), static_cast<std::size_t>(size));
  if (!filled) {
    release();
    return Status::CannotOpen;
  }
  size_ = *filled;
  return Status::Read;
}

std::size_t FileBuffer::mappedSize(std::size_t size) {
  const std::size_t page = mappedMemory().pageSize();
  return (size + page - 1) / page * page;
}

void FileBuffer::releaseBefore(std::size_t offset) {
  const std::size_t page = mappedMemory().pageSize();
  // Only whole pages below offset are discarded: with 4096-byte pages, offset 10000 discards up to
  // 8192, and an offset past the end is cut to size_.
  const std::size_t end = std::min(offset, size_) / page * page;
  if (end <= released_) return;
  mappedMemory().discard(data_ + released_, end - released_);
  released_ = end;
}

void FileBuffer::release() {
  if (data_) mappedMemory().unmap(data_, mapped_);
  if (budget_) budget_->giveBack(mapped_);
  data_ = nullptr;
  size_ = mapped_ = released_ = 0;
  budget_ = nullptr;
}

}  // namespace repository
