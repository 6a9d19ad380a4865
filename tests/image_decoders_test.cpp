/*
 * Checks that decoding of PNG, JPEG, BMP and ICO is chosen by the bytes alone, not by file names,
 * and that each format yields RGBA pixels, top row first. Fixture files on disk are compared pixel
 * by pixel against small functions that compute each expected colour from its coordinates. Files
 * built in memory from little- and big-endian byte helpers probe rare layouts, damaged input and
 * the size limits. The size cases reset and read the largest allocation seen by operator new,
 * showing that a picture is refused before its buffer is allocated. The largest pictures the
 * limits allow are then scaled with thumbnailSize and resizeImage.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "repository/platform/files.h"
#include "repository/platform/image.h"
#include "repository/platform/image_scale.h"
#include "tests/support/watched_allocations.h"
#include "tests/support/working_directory.h"

namespace repository {
namespace {

using namespace std::string_literals;

// Channels are int so that differences against the expected colour can go negative before
// std::abs.
struct Rgba {
  int r, g, b, a;
};
using Picture = Rgba (*)(int x, int y);

// The fixtures' pictures (see tests/data/images/make-fixtures.sh).
Rgba pattern(int x, int y) {
  static const Rgba colours[2][4] = {
      {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}},
      {{0, 0, 0, 255}, {128, 128, 128, 255}, {255, 255, 0, 255}, {16, 32, 48, 255}}};
  // Valid only for the 4 x 2 fixtures: x must lie in 0..3 and y in 0..1.
  return colours[y][x];
}
Rgba patternAlpha(int x, int y) {
  Rgba c = pattern(x, y);
  // Column 3 is fully transparent and row 1 is half transparent elsewhere: (3, 0) has alpha 0, (1,
  // 1) has 128, (1, 0) has 255.
  c.a = x == 3 ? 0 : y == 1 ? 128 : 255;
  return c;
}
Rgba patternAlphaDoubled(int x, int y) {
  // The 8 x 4 icon, where each pixel of the 4 x 2 pattern covers a 2 x 2 block.
  return patternAlpha(x / 2, y / 2);
}
Rgba twenty(int x, int y) {
  // 5 x 4 pixels, all different; for example (4, 3) is 240, 240, 10.
  return {60 * x, 80 * y, 200 - 40 * x - 10 * y, 255};
}
Rgba blackWhite(int x, int y) {
  // Row 0 is white at columns 0 and 3 and row 1 at columns 1 and 2, so every column and row holds
  // both colours.
  const bool white = (x == 0 || x == 3) == (y == 0);
  return white ? Rgba{255, 255, 255, 255} : Rgba{0, 0, 0, 255};
}
Rgba quadrants(int x, int y) {
  static const Rgba colours[2][2] = {{{255, 0, 0, 255}, {0, 255, 0, 255}},
                                     {{0, 0, 255, 255}, {255, 255, 255, 255}}};
  // 16 x 16 in four 8-pixel squares.
  return colours[y / 8][x / 8];
}
Rgba greyQuadrants(int x, int y) {
  // Levels 0, 85, 170 and 255 for top left, top right, bottom left and bottom right, spread widely
  // so small JPEG errors cannot blur them together.
  const int level = (y / 8) * 170 + (x / 8) * 85;
  return {level, level, level, 255};
}
Rgba red(int, int) {
  return {255, 0, 0, 255};
}

Rgba pixelAt(const Image& image, int x, int y) {
  // Four bytes per pixel in rows of width pixels; the row index is widened to size_t before the
  // multiplication.
  const std::uint8_t* p = image.pixels.data() + (static_cast<std::size_t>(y) * image.width + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

// Compares every pixel; the colour of a fully transparent pixel is free.
::testing::AssertionResult samePicture(const Image& image, Picture expected, int tolerance) {
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const Rgba got = pixelAt(image, x, y), want = expected(x, y);
      // A transparent expected pixel only needs alpha 0. Any other must match each colour channel
      // within the tolerance and its alpha exactly.
      const bool differs = want.a == 0
                               ? got.a != 0
                               : std::abs(got.r - want.r) > tolerance ||
                                     std::abs(got.g - want.g) > tolerance ||
                                     std::abs(got.b - want.b) > tolerance || got.a != want.a;
      if (differs)
        return ::testing::AssertionFailure()
               << "pixel (" << x << ", " << y << ") is " << got.r << " " << got.g << " " << got.b
               << " " << got.a << ", expected " << want.r << " " << want.g << " " << want.b << " "
               << want.a;
    }
  }
  return ::testing::AssertionSuccess();
}

std::string fixture(const std::string& name) {
  // TEST_DATA_DIR comes from the build, so fixtures resolve no matter which directory the test
  // runs in.
  return tests::readBytes(std::string(TEST_DATA_DIR) + "/images/" + name);
}

ImageLoader fullLoader() {
  // Only PNG and JPEG are registered; BMP and ICO load without registration, as
  // UsesOnlyTheDecodersItKnows shows.
  ImageLoader loader;
  loader.registerDecoder(pngDecoder());
  loader.registerDecoder(jpegDecoder());
  return loader;
}

std::optional<Image> load(std::string_view bytes) {
  return fullLoader().load(asBytes(bytes));
}

std::string le16(unsigned v) {
  // Low byte first; for example 40 gives the bytes 0x28 and 0x00.
  return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}
std::string le32(std::uint32_t v) {
  // Low half first, so the four bytes run from least to most significant.
  return le16(v & 0xFFFF) + le16(v >> 16);
}
// Most significant byte first, as PNG lengths, sizes and CRCs are stored.
std::string be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>((v >> 16) & 0xFF),
          static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)};
}
void put32(std::string& bytes, std::size_t at, std::uint32_t v) {
  // Overwrites a 4-byte little-endian field in place, so a built file can be given one impossible
  // value.
  bytes.replace(at, 4, le32(v));
}

// A Windows bitmap info header (40 bytes).
std::string infoHeader(std::int32_t width, std::int32_t height, int bits,
                       std::uint32_t compression = 0, std::uint32_t colours_used = 0) {
  // Fields in order: header size, width, height (signed values cast so negative heights keep their
  // bits), one plane, bits per pixel, compression, image size, two resolutions, colours used,
  // colours important.
  return le32(40) + le32(static_cast<std::uint32_t>(width)) +
         le32(static_cast<std::uint32_t>(height)) + le16(1) + le16(bits) + le32(compression) +
         le32(0) + le32(0) + le32(0) + le32(colours_used) + le32(0);
}

// A BMP file: file header, info header, then masks and palette, then the pixels.
std::string bmpFile(const std::string& header, const std::string& extra,
                    const std::string& pixels) {
  // The 14-byte file header comes before the info header and any masks or palette; with a plain
  // 40-byte header and no extra bytes the pixels start at 54.
  const std::uint32_t offset = static_cast<std::uint32_t>(14 + header.size() + extra.size());
  // The size field counts the whole file, header and pixels.
  return "BM" + le32(static_cast<std::uint32_t>(offset + pixels.size())) + le32(0) + le32(offset) +
         header + extra + pixels;
}

// An icon whose entries follow the directory in the order given.
std::string icoFile(const std::vector<std::string>& entries) {
  // Reserved zero, type 1 and the entry count.
  std::string directory = le16(0) + le16(1) + le16(static_cast<unsigned>(entries.size()));
  std::string data;
  // The first entry's data follows the 6-byte head and 16 bytes per entry; with two entries it
  // starts at 38.
  std::size_t offset = 6 + 16 * entries.size();
  for (const auto& entry : entries) {
    // Every entry states the same zeros for width, height and colours, so the decoder can only
    // tell entries apart from their own data. Each entry gets its size and offset, and the offset
    // then advances past it.
    directory += std::string("\0\0\0\0", 4) + le16(1) + le16(32) +
                 le32(static_cast<std::uint32_t>(entry.size())) +
                 le32(static_cast<std::uint32_t>(offset));
    offset += entry.size();
    data += entry;
  }
  return directory + data;
}

std::string pngChunk(const std::string& type, const std::string& data) {
  const std::string body = type + data;
  // The CRC covers the chunk type and data but not the length, as PNG requires.
  const auto crc =
      crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
  return be32(static_cast<std::uint32_t>(data.size())) + body +
         be32(static_cast<std::uint32_t>(crc));
}

// A PNG of the given size whose image data holds a single row of grey.
std::string pngWithSize(std::uint32_t width, std::uint32_t height) {
  // One filter byte and width zero bytes: a single row, so for any height over 1 the data is too
  // short for the stated picture.
  std::string row(1 + width, '\0');
  std::string packed(compressBound(static_cast<uLong>(row.size())), '\0');
  uLongf packed_size = static_cast<uLongf>(packed.size());
  compress(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
           reinterpret_cast<const Bytef*>(row.data()), static_cast<uLong>(row.size()));
  packed.resize(packed_size);
  // IHDR is width, height, bit depth 8, colour type 0 for grey, and zero for compression, filter
  // and interlace.
  return "\x89PNG\r\n\x1a\n" + pngChunk("IHDR", be32(width) + be32(height) + "\x08\0\0\0\0"s) +
         pngChunk("IDAT", packed) + pngChunk("IEND", "");
}

TEST(ImageDecoders, ReadEveryFormatFromItsContent) {
  const struct {
    const char* file;
    int width, height;
    bool has_alpha;
    Picture picture;
    int tolerance;
  } cases[] = {
      {"png-rgb.png", 4, 2, false, pattern, 0},
      {"png-rgba.png", 4, 2, true, patternAlpha, 0},
      {"png-palette-trns.png", 4, 2, true, patternAlpha, 0},
      {"png-rgb16.png", 4, 2, false, pattern, 0},
      {"png-grey8.png", 16, 16, false, greyQuadrants, 0},
      {"png-grey2.png", 16, 16, false, greyQuadrants, 0},
      {"png-named-as.jpg", 4, 2, false, pattern, 0},
      {"jpeg-colour.jpg", 16, 16, false, quadrants, 4},
      {"jpeg-grey.jpg", 16, 16, false, greyQuadrants, 2},
      {"jpeg-cmyk.jpg", 16, 16, false, quadrants, 4},
      {"bmp1.bmp", 4, 2, false, blackWhite, 0},
      {"bmp4.bmp", 4, 2, false, pattern, 0},
      {"bmp8.bmp", 5, 4, false, twenty, 0},
      {"bmp8-rle.bmp", 5, 4, false, twenty, 0},
      {"bmp16-565.bmp", 4, 2, false, pattern, 8},  // five and six bits per channel
      {"bmp24.bmp", 4, 2, false, pattern, 0},
      {"bmp32-alpha.bmp", 4, 2, true, patternAlpha, 0},
      {"bmp-os2.bmp", 4, 2, false, pattern, 0},
      {"ico-bmp.ico", 8, 4, true, patternAlphaDoubled, 0},
      {"ico-png.ico", 256, 256, false, red, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const auto image = load(fixture(c.file));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, c.width);
    EXPECT_EQ(image->height, c.height);
    EXPECT_EQ(image->has_alpha, c.has_alpha);
    // The size is checked before the pixels are compared, so samePicture never reads past the
    // buffer.
    ASSERT_EQ(image->pixels.size(), static_cast<std::size_t>(c.width * c.height * 4));
    EXPECT_TRUE(samePicture(*image, c.picture, c.tolerance));
  }
}

TEST(ImageDecoders, ReadInterlacedPngLikeThePlainOne) {
  // Both fixtures hold the same 11 x 9 gradient, one stored with interlacing.
  const auto plain = load(fixture("png-gradient.png"));
  const auto interlaced = load(fixture("png-gradient-interlaced.png"));
  ASSERT_TRUE(plain && interlaced);
  EXPECT_EQ(interlaced->width, 11);
  EXPECT_EQ(interlaced->height, 9);
  EXPECT_EQ(interlaced->pixels, plain->pixels);
  EXPECT_NE(pixelAt(*plain, 0, 0).r, pixelAt(*plain, 0, 8).r);  // a gradient, not a flat colour
}

TEST(ImageDecoders, RefuseWhatIsNotACompletePicture) {
  const std::string png = fixture("png-rgb.png"), jpeg = fixture("jpeg-colour.jpg");
  std::string corrupt_png = png;
  corrupt_png[0x30] ^= 0x55;  // inside the compressed pixels: the checksum no longer fits
  std::string corrupt_jpeg = jpeg;
  // Locates the JPEG start-of-scan marker; the entropy-coded data follows its header.
  const std::size_t scan = jpeg.find("\xFF\xDA"s);
  ASSERT_NE(scan, std::string::npos);
  // Places end-of-image markers inside the scan data, so rows after them would have no data of
  // their own.
  corrupt_jpeg.replace(scan + 20, 8, "\xFF\xD9\xFF\xD9\xFF\xD9\xFF\xD9"s);
  std::string bad_huffman_jpeg = jpeg;
  bad_huffman_jpeg[jpeg.find("\xFF\xC4"s) + 4] = '\x7F';  // a table of a class that does not exist
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"text", "<html><body>Not found</body></html>\n"},
      {"png signature only", png.substr(0, 8)},
      {"png cut inside its pixels", png.substr(0, png.size() - 20)},
      {"png with damaged pixels", corrupt_png},
      {"jpeg cut after its header", jpeg.substr(0, scan + 10)},
      {"jpeg with end markers in its scan", corrupt_jpeg},
      {"jpeg with a broken Huffman table", bad_huffman_jpeg},
      {"bmp magic only", "BM"},
      {"icon directory only", "\0\0\1\0\1\0"s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(load(c.bytes));
  }
}

// Many JPEG files on the web end without their end-of-image marker, and browsers show them. One
// is shown whenever every row came from the file's own data; a file cut short is not.
TEST(ImageDecoders, LoadAJpegThatLacksOnlyItsEndMarkerAndRefuseOneCutShort) {
  const std::string baseline = fixture("jpeg-colour.jpg");
  const std::string progressive = fixture("jpeg-progressive.jpg");
  const auto wholeBaseline = load(baseline), wholeProgressive = load(progressive);
  ASSERT_TRUE(wholeBaseline && wholeProgressive);
  // The offsets of the last two scans of the progressive file, used to cut it before its final
  // scan or before its final two scans.
  const std::size_t lastScan = progressive.rfind("\xFF\xDA"s);
  const std::size_t scanBeforeIt = progressive.rfind("\xFF\xDA"s, lastScan - 1);
  const struct {
    const char* name;
    std::string bytes;
    const std::optional<Image>* whole;  // null: refused
  } cases[] = {
      {"baseline without its end marker", baseline.substr(0, baseline.size() - 2), &wholeBaseline},
      {"progressive without its end marker", progressive.substr(0, progressive.size() - 2),
       &wholeProgressive},
      {"baseline cut inside its scan", baseline.substr(0, baseline.size() - 8), nullptr},
      {"progressive cut before its last scan", progressive.substr(0, lastScan), nullptr},
      {"progressive cut before its last two scans", progressive.substr(0, scanBeforeIt), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto image = load(c.bytes);
    if (!c.whole) {
      EXPECT_FALSE(image);
      continue;
    }
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixels, (*c.whole)->pixels);
  }
}

TEST(ImageDecoders, RefuseOversizedAndHollowPicturesBeforeAllocatingThem) {
  std::string jpeg = fixture("jpeg-colour.jpg");
  // The baseline frame marker; its height and width follow at offsets 5 to 8, after the marker,
  // the length and the precision byte.
  const std::size_t frame = jpeg.find("\xFF\xC0"s);
  ASSERT_NE(frame, std::string::npos);
  jpeg.replace(frame + 5, 4, "\xFF\xDC\xFF\xDC"s);  // 65500 x 65500
  // Each with the size its header states, which tells the refused size (0 x 0: not told).
  const struct {
    const char* name;
    std::string bytes;
    std::int64_t statedWidth, statedHeight;
  } cases[] = {
      {"png 65535 x 65535", pngWithSize(65535, 65535), 65535, 65535},
      {"png 16385 x 1", pngWithSize(16385, 1), 16385, 1},
      {"png 16384 x 3907", pngWithSize(16384, 3907), 16384, 3907},
      {"jpeg 65500 x 65500", jpeg, 65500, 65500},
      {"bmp 65535 x 65535", bmpFile(infoHeader(65535, 65535, 24), "", ""), 65535, 65535},
      {"bmp 100000 x -100000", bmpFile(infoHeader(100000, -100000, 32), "", ""), 100000, 100000},
      {"icon of a 65535 x 65535 bitmap", icoFile({infoHeader(65535, 131070, 32)}), 0, 0},
      // Within the limits, but far too short to hold the pixels they claim.
      {"png 16384 x 3906 with one row of data", pngWithSize(16384, 3906), 16384, 3906},
      {"bmp 16384 x 3906 without pixels", bmpFile(infoHeader(16384, 3906, 24), "", ""), 16384,
       3906},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Resetting before each case keeps an earlier case's allocation from counting against this
    // one.
    tests::resetLargestAllocation();
    EXPECT_FALSE(load(c.bytes));
    // This program measures every allocation through operator new.
    EXPECT_LT(tests::largestAllocation(), 4u << 20);
    // Reads only the header, so it can report a size that load then refuses.
    const auto stated = fullLoader().statedSize(asBytes(c.bytes));
    EXPECT_EQ(stated ? stated->width : 0, c.statedWidth);
    EXPECT_EQ(stated ? stated->height : 0, c.statedHeight);
  }
  // A header that cannot be read states nothing.
  EXPECT_FALSE(fullLoader().statedSize(asBytes(jpeg.substr(0, 20))));
  EXPECT_FALSE(fullLoader().statedSize(asBytes("<html>not a picture</html>"s)));
  // The limits themselves: 16384 pixels a side, 64 million pixels in all.
  EXPECT_TRUE(imageSizeAllowed(16384, 1));
  EXPECT_FALSE(imageSizeAllowed(16385, 1));
  EXPECT_FALSE(imageSizeAllowed(1, 16385));
  EXPECT_TRUE(imageSizeAllowed(8000, 8000));
  EXPECT_FALSE(imageSizeAllowed(8000, 8001));
  // A zero side is refused like an oversized one.
  EXPECT_FALSE(imageSizeAllowed(0, 1));
  // Just inside the limits a picture is read: the same PNG reads at 16384 x 1.
  const auto widest = load(pngWithSize(16384, 1));
  ASSERT_TRUE(widest);
  EXPECT_EQ(widest->width, 16384);
}

// An 8-bit run-length bitmap whose header states `width` x `header_height`: its bottom row red,
// ten blue pixels from the middle of the next row and one red pixel 100 rows above their end,
// each reached by jumps; every other pixel is skipped and so transparent.
struct RunLengthBitmap {
  // Kept in three parts because a BMP file wants the palette as its extra bytes while an icon
  // entry takes the whole DIB.
  std::string header, palette, runs;
  std::string dib() const { return header + palette + runs; }
};
RunLengthBitmap largeRunLengthBitmap(int width, int header_height) {
  std::string runs;
  // One count byte limits a run to 255 pixels, so the row is covered in pieces; 16384 = 64 x 255 +
  // 64 gives 65 runs.
  for (int left = width; left > 0; left -= 255)
    runs += static_cast<char>(std::min(left, 255)) + "\x01"s;  // red
  runs += "\0\0"s;                                             // end of the row
  int x = 0;
  // Jumps of 255 to the right while they stay within half the width, then one jump for the rest.
  // For 16384 that is 32 jumps to x = 8160 and one of 32, so the blue run starts at 8192.
  for (; x + 255 <= width / 2; x += 255)
    runs += "\0\x02\xFF\0"s;  // 255 to the right
  runs += "\0\x02"s + static_cast<char>(width / 2 - x) + "\0"s;
  runs += "\x0A\x02"s;              // ten blue pixels
  runs += "\0\x02\0\x64\x01\x01"s;  // 100 rows up, one red pixel
  runs += "\0\x01"s;                // end of the picture
  // Compression 1 with three colours used; the palette holds three 4-byte entries.
  return {infoHeader(width, header_height, 8, 1, 3), "\0\0\0\0\0\0\xFF\0\xFF\0\0\0"s, runs};
}

// A PNG of 8-bit grey whose every row is the grey of its number, modulo 256.
std::string largeGreyPng(std::uint32_t width, std::uint32_t height) {
  std::string rows;
  // Reserved up front, since the rows of 16384 x 3906 come to about 64 MB.
  rows.reserve((width + 1) * static_cast<std::size_t>(height));
  for (std::uint32_t y = 0; y < height; ++y) {
    rows += '\0';  // no filter
    // Row y holds grey y modulo 256; row 3905 is 65 and row 3605 is 21, as the pixel checks below
    // expect.
    rows.append(width, static_cast<char>(y & 0xFF));
  }
  std::string packed(compressBound(static_cast<uLong>(rows.size())), '\0');
  uLongf packed_size = static_cast<uLongf>(packed.size());
  // Level 1 keeps compression of the large rows quick; every byte of the data is still checked
  // after decoding.
  compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
            reinterpret_cast<const Bytef*>(rows.data()), static_cast<uLong>(rows.size()), 1);
  packed.resize(packed_size);
  return "\x89PNG\r\n\x1a\n" + pngChunk("IHDR", be32(width) + be32(height) + "\x08\0\0\0\0"s) +
         pngChunk("IDAT", packed) + pngChunk("IEND", "");
}

// The largest pictures the limits allow, 16384 pixels wide and 64 million pixels in all, are read
// whole and scale to a thumbnail. (The fuzz targets leave pictures over a megapixel to this test.)
TEST(ImageDecoders, ReadAndScaleTheLargestAllowedPictures) {
  constexpr int kWide = kMaxImageSide, kWideRows = 3906, kSquare = 8000;
  // imageSizeAllowed is evaluated at compile time, so these pictures sit exactly on the limits.
  static_assert(imageSizeAllowed(kWide, kWideRows) && !imageSizeAllowed(kWide, kWideRows + 1));
  static_assert(imageSizeAllowed(kSquare, kSquare) && !imageSizeAllowed(kSquare, kSquare + 1));
  const Rgba red{255, 0, 0, 255}, blue{0, 0, 255, 255};
  const RunLengthBitmap wide = largeRunLengthBitmap(kWide, kWideRows);
  const RunLengthBitmap square = largeRunLengthBitmap(kSquare, kSquare);
  // An icon's bitmap holds the colours and the mask in one of double height.
  const RunLengthBitmap icon = largeRunLengthBitmap(kWide, 2 * kWideRows);
  struct Pixel {
    int x, rows_up;  // from the bottom left
    Rgba colour;
  };
  const struct {
    const char* name;
    std::string bytes;
    int width, height;
    bool has_alpha;
    bool stated;  // the loader tells its size from the header
    Pixel pixels[4];
  } cases[] = {
      {"run-length bmp 16384 x 3906",
       bmpFile(wide.header, wide.palette, wide.runs),
       kWide,
       kWideRows,
       true,
       true,
       {{0, 0, red}, {kWide - 1, 0, red}, {kWide / 2 + 9, 1, blue}, {kWide / 2 + 10, 101, red}}},
      {"run-length bmp 8000 x 8000",
       bmpFile(square.header, square.palette, square.runs),
       kSquare,
       kSquare,
       true,
       true,
       {{0, 0, red}, {kSquare - 1, 0, red}, {kSquare / 2, 1, blue}, {kSquare / 2 + 10, 101, red}}},
      {"icon of a run-length bitmap 16384 x 3906",
       icoFile({icon.dib()}),
       kWide,
       kWideRows,
       true,
       false,
       {{0, 0, red}, {kWide - 1, 0, red}, {kWide / 2, 1, blue}, {kWide / 2 + 10, 101, red}}},
      {"grey png 16384 x 3906",
       largeGreyPng(kWide, kWideRows),
       kWide,
       kWideRows,
       false,
       true,
       {{0, 0, {65, 65, 65, 255}},  // row 3905
        {kWide - 1, kWideRows - 1, {0, 0, 0, 255}},
        {7, 300, {21, 21, 21, 255}},  // row 3605
        {kWide / 2, 1, {64, 64, 64, 255}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.stated) {
      const auto stated = fullLoader().statedSize(asBytes(c.bytes));
      ASSERT_TRUE(stated);
      EXPECT_EQ(stated->width, c.width);
      EXPECT_EQ(stated->height, c.height);
    }
    auto image = load(c.bytes);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width, c.width);
    ASSERT_EQ(image->height, c.height);
    EXPECT_EQ(image->has_alpha, c.has_alpha);
    for (const auto& pixel : c.pixels) {
      // Positions are counted up from the bottom; in a picture 3906 rows high, rows_up 0 is row
      // 3905.
      const Rgba got = pixelAt(*image, pixel.x, c.height - 1 - pixel.rows_up);
      EXPECT_TRUE(got.r == pixel.colour.r && got.g == pixel.colour.g && got.b == pixel.colour.b &&
                  got.a == pixel.colour.a)
          << "(" << pixel.x << ", " << pixel.rows_up << " up) is " << got.r << " " << got.g << " "
          << got.b << " " << got.a;
    }
    if (c.has_alpha) {
      // The top left pixel is never reached by a run or a jump, so it stays transparent.
      EXPECT_EQ(pixelAt(*image, 0, 0).a, 0);  // skipped: transparent
    }
    const ImageSize shown = thumbnailSize(image->width, image->height);
    ASSERT_TRUE(resizeImage(*image, shown.width, shown.height));
    EXPECT_EQ(image->width, kThumbnailWidth);
    // The aspect ratio is kept: the wide pictures come out 43 rows high and the square one 180.
    EXPECT_EQ(image->height, c.width == kWide ? 43 : 180);
  }
}

TEST(BmpDecoder, ReadsTheLessCommonLayouts) {
  // Three 4-byte palette entries, used by the RLE4 case.
  const std::string blue_red_green =
      "\xFF\0\0\0"s
      "\0\0\xFF\0"s
      "\0\xFF\0\0"s;
  const struct {
    const char* name;
    std::string bytes;
    std::vector<Rgba> pixels;  // top row first
    bool has_alpha;
  } cases[] = {
      {"24 bits top-down",
       bmpFile(infoHeader(2, -2, 24), "",
               "\0\0\xFF\0\xFF\0\0\0"s        // red, green (top)
               "\xFF\0\0\xFF\xFF\xFF\0\0"s),  // blue, white
       {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}},
       false},
      {"16 bits 5-5-5",
       bmpFile(infoHeader(2, 1, 16), "", "\x00\x7C\xE0\x03"s),
       {{255, 0, 0, 255}, {0, 255, 0, 255}},
       false},
      {"32 bits without masks: the fourth byte is not alpha",
       bmpFile(infoHeader(1, 1, 32), "", "\x30\x20\x10\x00"s),
       {{16, 32, 48, 255}},
       false},
      {"32 bits with an alpha mask",
       bmpFile(infoHeader(2, 1, 32, 6),
               le32(0xFF0000) + le32(0xFF00) + le32(0xFF) + le32(0xFF000000),
               "\x30\x20\x10\x80\x00\x00\xFF\xFF"s),
       {{16, 32, 48, 128}, {255, 0, 0, 255}},
       true},
      {"32 bits with an alpha mask but no alpha written: opaque",
       bmpFile(infoHeader(1, 1, 32, 6),
               le32(0xFF0000) + le32(0xFF00) + le32(0xFF) + le32(0xFF000000), "\x30\x20\x10\x00"s),
       {{16, 32, 48, 255}},
       false},
      // Bottom row: a literal run of three (padded to whole 16-bit words), a run of one, end of
      // line; top row: a jump right by two, a run of two, end of picture. Skipped pixels stay
      // transparent.
      {"RLE4 with literal runs and a jump",
       bmpFile(infoHeader(4, 2, 4, 2, 3), blue_red_green,
               "\x00\x03\x12\x10\x01\x22\x00\x00"s
               "\x00\x02\x02\x00\x02\x11\x00\x01"s),
       {{0, 0, 0, 0},
        {0, 0, 0, 0},
        {255, 0, 0, 255},
        {255, 0, 0, 255},
        {255, 0, 0, 255},
        {0, 255, 0, 255},
        {255, 0, 0, 255},
        {0, 255, 0, 255}},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto image = load(c.bytes);
    ASSERT_TRUE(image);
    ASSERT_EQ(static_cast<std::size_t>(image->width * image->height), c.pixels.size());
    EXPECT_EQ(image->has_alpha, c.has_alpha);
    for (int i = 0; i < image->width * image->height; ++i) {
      const Rgba got = pixelAt(*image, i % image->width, i / image->width), want = c.pixels[i];
      // Expected-transparent pixels are checked only for alpha 0, as in samePicture.
      EXPECT_TRUE(want.a == 0
                      ? got.a == 0
                      : got.r == want.r && got.g == want.g && got.b == want.b && got.a == want.a)
          << "pixel " << i << " is " << got.r << " " << got.g << " " << got.b << " " << got.a;
    }
  }
}

TEST(BmpDecoder, RefusesImpossibleSizesAndOffsets) {
  const std::string row = "\0\0\xFF\0"s;  // one red pixel and its padding
  std::string offset_past_end = bmpFile(infoHeader(1, 1, 24), "", row);
  // Offset 10 is the file header's pixel-data offset, after the magic, the size and the reserved
  // field.
  put32(offset_past_end, 10, 1000);
  // 300 colours cannot be addressed by 8 bits per pixel.
  std::string huge_palette = bmpFile(infoHeader(1, 1, 8, 0, 300), "", row);
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"negative width", bmpFile(infoHeader(-1, 1, 24), "", row)},
      {"zero width", bmpFile(infoHeader(0, 1, 24), "", row)},
      {"zero height", bmpFile(infoHeader(1, 0, 24), "", row)},
      {"most negative height", bmpFile(infoHeader(1, INT_MIN, 24), "", row)},
      {"width 2^31 - 1", bmpFile(infoHeader(INT_MAX, 1, 24), "", row)},
      {"rows cut short", bmpFile(infoHeader(2, 2, 24), "", row + row)},
      {"pixel offset past the end", offset_past_end},
      {"palette larger than its bit count allows", huge_palette},
      {"palette past the end", bmpFile(infoHeader(1, 1, 8), "", "")},
      {"7 bits per pixel", bmpFile(infoHeader(1, 1, 7), "", row)},
      {"embedded JPEG", bmpFile(infoHeader(1, 1, 24, 4), "", row)},
      {"RLE8 with 24 bits", bmpFile(infoHeader(1, 1, 24, 1), "", row)},
      {"RLE8 without its end", bmpFile(infoHeader(2, 2, 8, 1, 1), "\0\0\xFF\0"s, "\x02\x00"s)},
      {"unknown header size", "BM" + le32(30) + le32(0) + le32(30) + le32(16) + le32(1) + le32(1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(load(c.bytes));
  }
}

// A 2 x 2 icon bitmap of 24 bits: colours, then the mask, which makes the bottom right pixel
// transparent.
std::string maskedIconBitmap() {
  // Four header rows: two colour rows, each 6 bytes padded to 8, then two 1-bit mask rows padded
  // to 4 bytes, bottom row first in each.
  return infoHeader(2, 4, 24) + "\xFF\0\0\0\xFF\0\0\0"s + "\0\0\xFF\xFF\xFF\xFF\0\0"s +
         "\x40\0\0\0"s + "\0\0\0\0"s;
}

TEST(IcoDecoder, AppliesTheMaskOfBitmapEntries) {
  const auto image = load(icoFile({maskedIconBitmap()}));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 2);
  EXPECT_EQ(image->height, 2);
  EXPECT_TRUE(image->has_alpha);
  EXPECT_EQ(pixelAt(*image, 0, 0).r, 255);  // top left red
  EXPECT_EQ(pixelAt(*image, 0, 0).a, 255);
  EXPECT_EQ(pixelAt(*image, 0, 1).b, 255);  // bottom left blue
  EXPECT_EQ(pixelAt(*image, 1, 1).a, 0);
}

TEST(IcoDecoder, ChoosesTheLargestEntryThatIsWhole) {
  const std::string png = fixture("png-rgb.png");  // 4 x 2, larger than the 2 x 2 bitmap
  // Both directory entries state the same zeros, so the 4 x 2 PNG wins on the size its own data
  // gives.
  const auto largest = load(icoFile({maskedIconBitmap(), png}));
  ASSERT_TRUE(largest);
  EXPECT_EQ(largest->width, 4);
  EXPECT_TRUE(samePicture(*largest, pattern, 0));

  // The larger entry reaches past the end of the file: the bitmap is the largest whole one.
  std::string cut = icoFile({maskedIconBitmap(), png});
  // Cuts the last byte of the PNG, which is the last entry.
  cut.resize(cut.size() - 1);
  const auto smaller = load(cut);
  ASSERT_TRUE(smaller);
  EXPECT_EQ(smaller->width, 2);

  // With nothing whole left, the icon is not a picture.
  std::string past_end = icoFile({png});
  // The entry's offset field starts 12 bytes into its 16 after the 6-byte head; 1 MiB lies past
  // the end of the file.
  put32(past_end, 6 + 12, 1u << 20);  // offset of the only entry
  EXPECT_FALSE(load(past_end));
  std::string too_long = icoFile({png});
  // The entry's size field starts 8 bytes in; one byte more than the PNG reaches past the end of
  // the file.
  put32(too_long, 6 + 8, static_cast<std::uint32_t>(png.size() + 1));
  EXPECT_FALSE(load(too_long));
  // Only the head and half of the single entry survive.
  EXPECT_FALSE(load(icoFile({maskedIconBitmap()}).substr(0, 6 + 8)));  // directory cut short
}

TEST(ImageLoader, UsesOnlyTheDecodersItKnows) {
  const std::string png = fixture("png-rgb.png"), jpeg = fixture("jpeg-colour.jpg");
  ImageLoader loader;
  // BMP and ICO decode with no decoder registered.
  EXPECT_TRUE(loader.load(asBytes(fixture("bmp24.bmp"))));
  EXPECT_TRUE(loader.load(asBytes(fixture("ico-bmp.ico"))));
  EXPECT_FALSE(loader.load(asBytes(png)));
  EXPECT_FALSE(loader.load(asBytes(jpeg)));
  loader.registerDecoder(pngDecoder());
  // Registering the same decoder twice does no harm.
  loader.registerDecoder(pngDecoder());
  EXPECT_TRUE(loader.load(asBytes(png)));
  EXPECT_FALSE(loader.load(asBytes(jpeg)));
  // JPEG is still refused until its own decoder is registered.
  loader.registerDecoder(jpegDecoder());
  EXPECT_TRUE(loader.load(asBytes(jpeg)));
}

TEST(ImageLoader, LoadsFilesByContentNotByName) {
  tests::TemporaryWorkingDirectory directory;
  tests::writeBytes("thumbnail.jpg", fixture("png-rgba.png"));
  tests::writeBytes("thumbnail.png", "<html>moved</html>");
  const ImageLoader loader = fullLoader();
  // Read by content: a PNG named .jpg loads with its alpha, while text named .png, a missing file
  // and a directory all fail.
  const auto image = loader.loadFile(u"thumbnail.jpg", kAnyFileSize);
  ASSERT_TRUE(image);
  EXPECT_TRUE(image->has_alpha);
  EXPECT_FALSE(loader.loadFile(u"thumbnail.png", kAnyFileSize));
  EXPECT_FALSE(loader.loadFile(u"missing.png", kAnyFileSize));
  EXPECT_FALSE(loader.loadFile(u".", kAnyFileSize));
}

}  // namespace
}  // namespace repository
