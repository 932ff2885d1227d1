// PNG output over zlib: the same bytes on every system for the same zlib.
#include "png_writer.h"

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tavdv {

namespace {

constexpr size_t kChunkBytes = 1 << 16;  // IDAT data per chunk

void PutBig32(uint32_t value, uint8_t* out) {
  out[0] = static_cast<uint8_t>(value >> 24);
  out[1] = static_cast<uint8_t>(value >> 16);
  out[2] = static_cast<uint8_t>(value >> 8);
  out[3] = static_cast<uint8_t>(value);
}

// Length, type, data and the CRC over type and data.
bool PutChunk(std::FILE* file, const char type[4], const uint8_t* data, size_t size) {
  uint8_t head[8];
  PutBig32(static_cast<uint32_t>(size), head);
  std::memcpy(head + 4, type, 4);
  uLong crc = crc32(0, head + 4, 4);
  if (size > 0) crc = crc32(crc, data, static_cast<uInt>(size));
  uint8_t tail[4];
  PutBig32(static_cast<uint32_t>(crc), tail);
  return std::fwrite(head, 1, 8, file) == 8 &&
         (size == 0 || std::fwrite(data, 1, size, file) == size) &&
         std::fwrite(tail, 1, 4, file) == 4;
}

uint8_t Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
  return static_cast<uint8_t>(pb <= pc ? b : c);
}

// The row under filter type `type` (0-4) into out (type byte first); prior is the row above,
// all zero for the first.
void FilterRow(int type, const uint8_t* row, const uint8_t* prior, size_t bytes, uint8_t* out) {
  constexpr size_t kPixel = 3;
  out[0] = static_cast<uint8_t>(type);
  for (size_t i = 0; i < bytes; ++i) {
    const int a = i >= kPixel ? row[i - kPixel] : 0;
    const int b = prior[i];
    const int c = i >= kPixel ? prior[i - kPixel] : 0;
    int predicted = 0;
    switch (type) {
      case 1:
        predicted = a;
        break;
      case 2:
        predicted = b;
        break;
      case 3:
        predicted = (a + b) / 2;
        break;
      case 4:
        predicted = Paeth(a, b, c);
        break;
      default:
        break;
    }
    out[i + 1] = static_cast<uint8_t>(row[i] - predicted);
  }
}

// The filter the PNG format recommends choosing: the least sum of the bytes taken as signed.
void BestFilteredRow(const uint8_t* row, const uint8_t* prior, size_t bytes,
                     std::vector<uint8_t>* trial, std::vector<uint8_t>* best) {
  uint64_t bestSum = UINT64_MAX;
  for (int type = 0; type <= 4; ++type) {
    FilterRow(type, row, prior, bytes, trial->data());
    uint64_t sum = 0;
    for (size_t i = 1; i <= bytes; ++i)
      sum += static_cast<uint64_t>(std::abs(static_cast<int8_t>((*trial)[i])));
    if (sum < bestSum) {
      bestSum = sum;
      best->swap(*trial);
    }
  }
}

// Deflates the filtered rows into IDAT chunks.
class IdatStream {
 public:
  IdatStream(std::FILE* file, int level, bool filtered) : file_(file), out_(kChunkBytes) {
    ok_ = deflateInit2(&z_, level, Z_DEFLATED, 15, 8, filtered ? Z_FILTERED : Z_DEFAULT_STRATEGY) ==
          Z_OK;
    started_ = ok_;
    zlibFailed_ = !ok_;
    Reset();
  }
  ~IdatStream() {
    if (started_) deflateEnd(&z_);
  }
  IdatStream(const IdatStream&) = delete;
  IdatStream& operator=(const IdatStream&) = delete;

  bool Add(const uint8_t* data, size_t size, bool last) {
    z_.next_in = const_cast<Bytef*>(data);
    z_.avail_in = static_cast<uInt>(size);
    for (;;) {
      const int rc = deflate(&z_, last ? Z_FINISH : Z_NO_FLUSH);
      if (rc == Z_STREAM_ERROR) {
        zlibFailed_ = true;
        return ok_ = false;
      }
      if (z_.avail_out == 0 && !Flush()) return false;
      if (last ? rc == Z_STREAM_END : z_.avail_in == 0) break;
    }
    return !last || Flush();
  }
  bool Ok() const { return ok_; }
  bool ZlibFailed() const { return zlibFailed_; }

 private:
  void Reset() {
    z_.next_out = out_.data();
    z_.avail_out = static_cast<uInt>(out_.size());
  }
  bool Flush() {
    const size_t used = out_.size() - z_.avail_out;
    if (used > 0 && !PutChunk(file_, "IDAT", out_.data(), used)) return ok_ = false;
    Reset();
    return true;
  }

  std::FILE* file_;
  z_stream z_ = {};
  std::vector<uint8_t> out_;
  bool ok_ = false;
  bool started_ = false;
  bool zlibFailed_ = false;
};

bool WriteHeader(std::FILE* file, uint32_t width, uint32_t height, const PngOptions& options) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  uint8_t ihdr[13];
  PutBig32(width, ihdr);
  PutBig32(height, ihdr + 4);
  ihdr[8] = 8;   // bits per sample
  ihdr[9] = 2;   // RGB
  ihdr[10] = 0;  // deflate
  ihdr[11] = 0;  // adaptive filtering
  ihdr[12] = 0;  // not interlaced
  if (std::fwrite(kSignature, 1, 8, file) != 8 || !PutChunk(file, "IHDR", ihdr, sizeof ihdr)) {
    return false;
  }
  if (options.pixelsPerUnitX == 0 || options.pixelsPerUnitY == 0) return true;
  uint8_t phys[9];
  PutBig32(options.pixelsPerUnitX, phys);
  PutBig32(options.pixelsPerUnitY, phys + 4);
  phys[8] = 0;  // unit unknown: an aspect only
  return PutChunk(file, "pHYs", phys, sizeof phys);
}

}  // namespace

bool WritePngRgb(std::FILE* file, uint32_t width, uint32_t height, const PngRowSource& rows,
                 std::string* error, const PngOptions& options) {
  if (width == 0 || height == 0) {
    *error = "empty picture";
    return false;
  }
  if (width > (UINT32_MAX - 1) / 3) {
    *error = "picture too wide";
    return false;
  }
  const size_t bytes = static_cast<size_t>(width) * 3;
  std::vector<uint8_t> prior(bytes, 0);
  std::vector<uint8_t> filtered(bytes + 1), trial(bytes + 1);
  IdatStream idat(file, options.zlibLevel, options.filterRows);
  bool ok = idat.Ok() && WriteHeader(file, width, height, options);
  for (uint32_t y = 0; ok && y < height; ++y) {
    const uint8_t* row = rows(y);
    if (options.filterRows) {
      BestFilteredRow(row, prior.data(), bytes, &trial, &filtered);
      std::memcpy(prior.data(), row, bytes);
    } else {
      FilterRow(0, row, prior.data(), bytes, filtered.data());
    }
    ok = idat.Add(filtered.data(), filtered.size(), y + 1 == height);
  }
  ok = ok && PutChunk(file, "IEND", nullptr, 0);
  if (std::fflush(file) != 0) ok = false;
  if (!ok) *error = idat.ZlibFailed() ? "zlib failed" : std::strerror(errno);
  return ok;
}

}  // namespace tavdv
