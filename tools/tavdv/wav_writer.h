// 16-bit PCM WAV output, written as the samples come and finished with the real lengths.
#ifndef TAVDV_TOOLS_TAVDV_WAV_WRITER_H_
#define TAVDV_TOOLS_TAVDV_WAV_WRITER_H_

#include <cstdint>
#include <cstdio>
#include <string>

namespace tavdv {

class WavWriter {
 public:
  WavWriter() = default;
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;
  // Closes (and removes) a file that was never finished.
  ~WavWriter();

  // Creates path and writes a header for channels x 16-bit samples at sampleRate.
  bool Open(const std::string& path, uint32_t channels, uint32_t sampleRate, std::string* error);
  // Appends interleaved little-endian 16-bit samples (bytes must be a multiple of a frame).
  bool Write(const uint8_t* data, size_t bytes, std::string* error);
  // Writes the lengths into the header and closes the file.
  bool Finish(std::string* error);

  uint64_t DataBytes() const { return dataBytes_; }
  // The most data a RIFF file can hold.
  static constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - 36;

 private:
  std::FILE* file_ = nullptr;
  std::string path_;
  uint64_t dataBytes_ = 0;
  uint32_t channels_ = 0;
  uint32_t sampleRate_ = 0;
};

}  // namespace tavdv

#endif  // TAVDV_TOOLS_TAVDV_WAV_WRITER_H_
