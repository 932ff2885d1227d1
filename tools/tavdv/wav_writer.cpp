// 16-bit PCM WAV output.
#include "wav_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "file_system.h"

namespace tavdv {

namespace {

void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v & 0xFFFF);
  Put16(p + 2, v >> 16);
}
// A chunk's four-character code, without the literal's terminating zero.
void PutTag(uint8_t* p, const char (&tag)[5]) { std::copy_n(tag, 4, p); }

// The 44-byte header of a canonical PCM WAV file: RIFF, "fmt " (16 bytes), "data". The
// streaming length stands in both length fields.
void BuildHeader(uint8_t* h, uint32_t channels, uint32_t rate, uint32_t dataBytes) {
  PutTag(h, "RIFF");
  Put32(h + 4, dataBytes == WavWriter::kStreamingLength ? dataBytes : 36 + dataBytes);
  PutTag(h + 8, "WAVE");
  PutTag(h + 12, "fmt ");
  Put32(h + 16, 16);  // fmt chunk size
  Put16(h + 20, 1);   // PCM
  Put16(h + 22, channels);
  Put32(h + 24, rate);
  Put32(h + 28, rate * channels * 2);  // bytes per second
  Put16(h + 32, channels * 2);         // block align
  Put16(h + 34, 16);                   // bits per sample
  PutTag(h + 36, "data");
  Put32(h + 40, dataBytes);
}

}  // namespace

bool WavWriter::Open(const std::string& path, bool overwrite, uint32_t channels,
                     uint32_t sampleRate, std::string* error, int64_t declaredDataBytes) {
  if (!output_.Open(path, overwrite, error)) return false;
  std::FILE* file = output_.Stream();
  channels_ = channels;
  sampleRate_ = sampleRate;
  // Standard output redirected to a file may be rewound to the header, wherever it began;
  // one opened for appending (">>") writes at the end whatever the position.
  headerOffset_ = std::ftell(file);
  seekable_ =
      !StreamAppends(file) && headerOffset_ >= 0 && std::fseek(file, headerOffset_, SEEK_SET) == 0;
  declaredDataBytes_ = std::min(declaredDataBytes, static_cast<int64_t>(kMaxDataBytes));
  uint32_t announced = 0;  // rewritten at the end
  if (!seekable_) {
    announced =
        declaredDataBytes_ >= 0 ? static_cast<uint32_t>(declaredDataBytes_) : kStreamingLength;
  }
  uint8_t header[44];
  BuildHeader(header, channels, sampleRate, announced);
  if (std::fwrite(header, 1, sizeof header, file) != sizeof header) {
    *error = std::strerror(errno);
    return false;
  }
  return true;
}

bool WavWriter::Write(const uint8_t* data, size_t bytes, std::string* error) {
  if (dataBytes_ + bytes > kMaxDataBytes) {
    *error = "the audio exceeds the 4 GB a WAV file can hold";
    return false;
  }
  if (!seekable_ && declaredDataBytes_ >= 0 &&
      static_cast<int64_t>(dataBytes_ + bytes) > declaredDataBytes_) {
    *error = "more audio than the WAV header announced";
    return false;
  }
  if (bytes != 0 && std::fwrite(data, 1, bytes, output_.Stream()) != bytes) {
    *error = std::strerror(errno);
    return false;
  }
  dataBytes_ += bytes;
  return true;
}

bool WavWriter::Finish(std::string* error) {
  std::FILE* file = output_.Stream();
  if (file == nullptr) {
    *error = "the WAV output was not open";
    return false;
  }
  if (seekable_) {
    uint8_t header[44];
    BuildHeader(header, channels_, sampleRate_, static_cast<uint32_t>(dataBytes_));
    if (std::fseek(file, headerOffset_, SEEK_SET) != 0 ||
        std::fwrite(header, 1, sizeof header, file) != sizeof header ||
        std::fseek(file, 0, SEEK_END) != 0) {
      *error = std::strerror(errno);
      return false;
    }
  } else if (!PadPipe(error)) {
    return false;
  }
  return output_.Commit(error);
}

// A pipe's header announced the length: whatever is missing becomes silence.
bool WavWriter::PadPipe(std::string* error) {
  static const uint8_t kSilence[4096] = {};
  while (declaredDataBytes_ >= 0 && static_cast<int64_t>(dataBytes_) < declaredDataBytes_) {
    const size_t n = static_cast<size_t>(
        std::min<int64_t>(sizeof kSilence, declaredDataBytes_ - static_cast<int64_t>(dataBytes_)));
    if (std::fwrite(kSilence, 1, n, output_.Stream()) != n) {
      *error = std::strerror(errno);
      return false;
    }
    dataBytes_ += n;
  }
  return true;
}

}  // namespace tavdv
