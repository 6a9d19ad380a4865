#pragma once
// The bytes of a file, read once into memory of exactly their size that is mapped for them rather
// than taken from the heap, so that a reader can give back what it has used, piece by piece,
// while it goes on: a document of a gigabyte then never needs a gigabyte beside what is read from
// it. The memory is writable, so the bytes can be transformed in place (decrypted).

#include <cstddef>
#include <cstdint>
#include <span>

#include "repository/platform/memory_budget.h"
#include "repository/platform/text.h"

namespace repository {

class FileBuffer {
 public:
  enum class Status { Read, CannotOpen, TooLarge };

  FileBuffer() = default;
  ~FileBuffer() { release(); }
  FileBuffer(FileBuffer&& other) noexcept;
  FileBuffer& operator=(FileBuffer&& other) noexcept;
  FileBuffer(const FileBuffer&) = delete;
  FileBuffer& operator=(const FileBuffer&) = delete;

  // Reads the regular file at `path` whole, under readFile's contract (files.h): anything but a
  // regular file fails at once, and a file that grows while it is read is no finished file.
  // CannotOpen when it cannot be opened or read, is not a regular file or grows; TooLarge when it
  // holds more than `limit` bytes, or its memory cannot be had (from the system, or from
  // `budget`, which then counts it while the buffer lives).
  Status read(TextView path, std::uint64_t limit, MemoryBudget* budget = nullptr);

  // The memory that read() takes for a file of `size` bytes: whole pages.
  static std::size_t mappedSize(std::size_t size);

  std::span<std::uint8_t> bytes() { return {data_, size_}; }
  std::span<const std::uint8_t> bytes() const { return {data_, size_}; }
  std::size_t size() const { return size_; }

  // Gives back to the system the memory of the bytes before `offset` (whole pages only); those
  // bytes must not be read again.
  void releaseBefore(std::size_t offset);

 private:
  void release();

  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t mapped_ = 0;
  std::size_t released_ = 0;
  MemoryBudget* budget_ = nullptr;
};

}  // namespace repository
