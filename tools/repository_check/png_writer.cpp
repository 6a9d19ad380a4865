// libpng reports errors by longjmp. The frame that calls setjmp holds no object with a
// destructor; everything the encoding allocates lives in a PngWrite that the caller owns.
#include "tools/repository_check/png_writer.h"

#include <png.h>

#include <csetjmp>
#include <new>
#include <vector>

namespace repository::check {

namespace {

// Owns everything one encoding allocates, so that a longjmp out of libpng leaves nothing behind:
// the write and info structs (freed together in the destructor), the PNG bytes as written, and one
// pointer per picture row.
struct PngWrite {
  PngWrite() = default;
  PngWrite(const PngWrite&) = delete;
  PngWrite& operator=(const PngWrite&) = delete;
  ~PngWrite() { png_destroy_write_struct(&png, &info); }

  png_structp png = nullptr;
  png_infop info = nullptr;
  std::string out;
  std::vector<png_bytep> rows;
};

// Never returns normally: it jumps back to the setjmp in encodeInto, which then reports failure.
[[noreturn]] void onError(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

void writeBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* write = static_cast<PngWrite*>(png_get_io_ptr(png));
  // A C++ exception must not unwind through libpng, so running out of memory becomes a libpng
  // error and takes the longjmp path.
  try {
    write->out.append(reinterpret_cast<const char*>(data), length);
  } catch (const std::bad_alloc&) {
    png_error(png, "out of memory");
  }
}

// The bytes go into a string, so there is nothing to flush.
void flushNothing(png_structp) {}

bool encodeInto(PngWrite& write, const Image& image) {
  // setjmp returns nonzero only when onError jumps back; the PngWrite owned by encodePng then
  // frees what libpng allocated.
  if (setjmp(png_jmpbuf(write.png))) return false;
  png_set_write_fn(write.png, &write, writeBytes, flushNothing);
  png_set_IHDR(write.png, write.info, static_cast<png_uint_32>(image.width),
               static_cast<png_uint_32>(image.height), 8,
               image.has_alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(write.png, write.info);
  // Pictures are RGBA in memory; without transparency the fourth byte is left out.
  if (!image.has_alpha) png_set_filler(write.png, 0, PNG_FILLER_AFTER);
  png_write_image(write.png, write.rows.data());
  png_write_end(write.png, nullptr);
  return true;
}

}  // namespace

std::optional<std::string> encodePng(const Image& image) {
  // Each pixel takes four bytes, so a 3 by 2 picture needs exactly 24.
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() !=
          static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4)
    return std::nullopt;
  try {
    PngWrite write;
    // The row pointers are made before libpng's structs exist, where a bad_alloc is still caught
    // below; each row starts width × 4 bytes after the one before.
    write.rows.resize(static_cast<std::size_t>(image.height));
    for (std::size_t y = 0; y < write.rows.size(); ++y)
      write.rows[y] = const_cast<png_bytep>(image.pixels.data() +
                                            y * static_cast<std::size_t>(image.width) * 4);
    write.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
    if (!write.png) return std::nullopt;
    write.info = png_create_info_struct(write.png);
    if (!write.info || !encodeInto(write, image)) return std::nullopt;
    return std::move(write.out);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

std::string base64(std::string_view bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Each started group of three bytes becomes four characters: 4 bytes give 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += kDigits[(v >> 6) & 63];
    out += kDigits[v & 63];
  }
  // One or two bytes are left over: "M" gives "TQ==", and "Ma" gives "TWE=".
  if (i < bytes.size()) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace repository::check
