#pragma once
// The smallest picture file to build in a test: an uncompressed 24-bit bitmap of one colour.

#include <cstddef>
#include <cstdint>
#include <string>

namespace repository::tests {

inline std::string bitmap(int width, int height) {
  const int rowBytes = (width * 3 + 3) / 4 * 4;
  const int pixelBytes = rowBytes * height;
  std::string file(54 + static_cast<std::size_t>(pixelBytes), '\0');
  auto put32 = [&](std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
      file[at + i] = static_cast<char>(value >> (8 * i));
  };
  file[0] = 'B';
  file[1] = 'M';
  put32(2, static_cast<std::uint32_t>(file.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(width));
  put32(22, static_cast<std::uint32_t>(height));
  file[26] = 1;
  file[28] = 24;
  for (std::size_t i = 54; i < file.size(); ++i)
    file[i] = '\x60';
  return file;
}

}  // namespace repository::tests
