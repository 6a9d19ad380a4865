// JPEG through libjpeg-turbo: greyscale, YCbCr and RGB pictures come out as RGBA directly; CMYK
// and YCCK (as Adobe applications write them, inverted) are converted to RGB here.
//
// libjpeg reports errors by longjmp. The frame that calls setjmp holds no object with a
// destructor; everything the decoding allocates lives in a JpegRead that the caller owns.

#include <csetjmp>
#include <cstddef>
#include <cstdio>  // jpeglib.h needs size_t and FILE first
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

#include "repository/platform/image.h"

namespace repository {

namespace {

// Progressive pictures may hold any number of scans; each is a pass over the whole picture, so
// a small file of many scans could keep the one thread busy for minutes.
constexpr int kMaxScans = 256;
// The coefficients of a progressive picture are kept whole until its last scan.
constexpr long kMaxDecoderMemory = 1L << 30;

// The error manager comes first, so that libjpeg's pointer to it leads back to the jump.
struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// The file's bytes as libjpeg's input. Past their end it supplies an end-of-image marker, as
// libjpeg's own memory source does, but without calling the file cut short: many files on the
// web lack that marker, and every browser shows them. Whether the picture came whole from the
// file's own data is judged afterwards (see wholeFromOwnData).
struct ByteSource {
  jpeg_source_mgr manager;  // first, so that libjpeg's pointer to it leads back here
  bool endSupplied = false;
};

struct JpegRead {
  JpegRead() = default;
  JpegRead(const JpegRead&) = delete;
  JpegRead& operator=(const JpegRead&) = delete;
  ~JpegRead() {
    if (created) jpeg_destroy_decompress(&decompress);
  }

  jpeg_decompress_struct decompress{};
  JpegErrors errors{};
  jpeg_progress_mgr progress{};
  ByteSource source{};
  bool created = false;
  std::optional<Image> image;
  std::vector<JSAMPROW> rows;
  StatedSize size;
};

[[noreturn]] void onError(j_common_ptr common) {
  std::longjmp(reinterpret_cast<JpegErrors*>(common->err)->jump, 1);
}

// Warnings that mean pixels are missing or made up fail the picture; those about harmless
// irregularities (stray bytes between markers, an odd JFIF version, an unusable colour
// profile) do not.
void onMessage(j_common_ptr common, int level) {
  if (level >= 0) return;
  switch (common->err->msg_code) {
    case JWRN_ADOBE_XFORM:
    case JWRN_EXTRANEOUS_DATA:
    case JWRN_JFIF_MAJOR:
    case JWRN_TOO_MUCH_DATA:
    case JWRN_BOGUS_ICC:
      return;
    default:
      onError(common);
  }
}

void onProgress(j_common_ptr common) {
  auto* decompress = reinterpret_cast<j_decompress_ptr>(common);
  if (decompress->input_scan_number > kMaxScans) onError(common);
}

void noSourceAction(j_decompress_ptr) {}

boolean supplyEndMarker(j_decompress_ptr decompress) {
  static const JOCTET kEnd[2] = {0xFF, JPEG_EOI};
  reinterpret_cast<ByteSource*>(decompress->src)->endSupplied = true;
  decompress->src->next_input_byte = kEnd;
  decompress->src->bytes_in_buffer = sizeof kEnd;
  return TRUE;
}

void skipInput(j_decompress_ptr decompress, long count) {
  jpeg_source_mgr* source = decompress->src;
  if (count <= 0) return;
  while (static_cast<unsigned long>(count) > source->bytes_in_buffer) {
    count -= static_cast<long>(source->bytes_in_buffer);
    supplyEndMarker(decompress);
  }
  source->next_input_byte += count;
  source->bytes_in_buffer -= static_cast<std::size_t>(count);
}

void readFrom(JpegRead& read, ByteSpan bytes) {
  jpeg_source_mgr& source = read.source.manager;
  source.init_source = noSourceAction;
  source.fill_input_buffer = supplyEndMarker;
  source.skip_input_data = skipInput;
  source.resync_to_restart = jpeg_resync_to_restart;
  source.term_source = noSourceAction;
  source.next_input_byte = bytes.data();
  source.bytes_in_buffer = bytes.size();
  read.decompress.src = &source;
}

// Every row has been decoded by now. The decoder fails the picture the moment it needs a bit
// that the file does not hold (a scan cut short), so a file that lacks only its end marker came
// whole from its own data when it has one scan. Pictures of several scans may also have lost
// whole scans: a progressive one counts as whole when every coefficient of every component was
// refined to the last bit; a sequential one of several scans is refused.
bool wholeFromOwnData(const JpegRead& read, bool multipleScans) {
  const jpeg_decompress_struct& decompress = read.decompress;
  if (!read.source.endSupplied || !multipleScans) return true;
  if (!decompress.progressive_mode || decompress.coef_bits == nullptr) return false;
  for (int c = 0; c < decompress.num_components; ++c)
    for (int k = 0; k < DCTSIZE2; ++k)
      if (decompress.coef_bits[c][k] != 0) return false;
  return true;
}

void cmykToRgb(Image& image, bool inverted) {
  std::uint8_t* p = image.pixels.data();
  for (std::size_t i = 0, n = image.pixels.size() / 4; i < n; ++i, p += 4) {
    unsigned c = p[0], m = p[1], y = p[2], k = p[3];
    if (!inverted) {
      c = 255 - c;
      m = 255 - m;
      y = 255 - y;
      k = 255 - k;
    }
    p[0] = static_cast<std::uint8_t>((c * k + 127) / 255);
    p[1] = static_cast<std::uint8_t>((m * k + 127) / 255);
    p[2] = static_cast<std::uint8_t>((y * k + 127) / 255);
    p[3] = 255;
  }
}

// Sets libjpeg's errors to jump to read.errors.jump, which the caller sets before anything else
// of libjpeg runs.
void takeErrors(JpegRead& read) {
  read.decompress.err = jpeg_std_error(&read.errors.manager);
  read.errors.manager.error_exit = onError;
  read.errors.manager.emit_message = onMessage;
}

// Creates the decompression of `bytes` and reads the picture's header. Errors jump.
void readHeader(JpegRead& read, ByteSpan bytes) {
  j_decompress_ptr decompress = &read.decompress;
  jpeg_create_decompress(decompress);
  read.created = true;
  read.progress.progress_monitor = onProgress;
  decompress->progress = &read.progress;
  decompress->mem->max_memory_to_use = kMaxDecoderMemory;
  readFrom(read, bytes);
  jpeg_read_header(decompress, TRUE);
}

bool decodeInto(JpegRead& read, ByteSpan bytes) {
  j_decompress_ptr decompress = &read.decompress;
  takeErrors(read);
  if (setjmp(read.errors.jump)) return false;
  readHeader(read, bytes);
  if (!imageSizeAllowed(decompress->image_width, decompress->image_height)) return false;
  const bool multipleScans = jpeg_has_multiple_scans(decompress);

  const bool cmyk =
      decompress->jpeg_color_space == JCS_CMYK || decompress->jpeg_color_space == JCS_YCCK;
  decompress->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  jpeg_start_decompress(decompress);
  if (decompress->output_components != 4) return false;

  const JDIMENSION width = decompress->output_width, height = decompress->output_height;
  read.image = allocateImage(static_cast<int>(width), static_cast<int>(height));
  if (!read.image) return false;
  read.rows.resize(height);
  for (JDIMENSION y = 0; y < height; ++y)
    read.rows[y] = read.image->pixels.data() + static_cast<std::size_t>(y) * width * 4;
  while (decompress->output_scanline < height) {
    const JDIMENSION done = decompress->output_scanline;
    jpeg_read_scanlines(decompress, read.rows.data() + done, height - done);
  }
  // Whatever follows the last row (normally just the end marker) cannot change the picture, so
  // it is not read.
  if (!wholeFromOwnData(read, multipleScans)) return false;
  if (cmyk) cmykToRgb(*read.image, decompress->saw_Adobe_marker);
  return true;
}

class JpegDecoder final : public ImageDecoder {
 public:
  bool recognises(ByteSpan bytes) const override {
    return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
  }

  std::optional<Image> decode(ByteSpan bytes) const override {
    JpegRead read;
    if (!decodeInto(read, bytes)) return std::nullopt;
    return std::move(read.image);
  }

  std::optional<StatedSize> statedSize(ByteSpan bytes) const override {
    JpegRead read;
    return sizeFromHeader(read, bytes) ? std::optional(read.size) : std::nullopt;
  }

 private:
  static bool sizeFromHeader(JpegRead& read, ByteSpan bytes) {
    takeErrors(read);
    if (setjmp(read.errors.jump)) return false;
    readHeader(read, bytes);
    read.size = {read.decompress.image_width, read.decompress.image_height};
    return true;
  }
};

}  // namespace

const ImageDecoder& jpegDecoder() {
  static const JpegDecoder decoder;
  return decoder;
}

}  // namespace repository
