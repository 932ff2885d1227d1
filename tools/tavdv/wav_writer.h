// 16-bit PCM WAV output, written as the samples come and finished with the real lengths.
#ifndef TAVDV_TOOLS_TAVDV_WAV_WRITER_H_
#define TAVDV_TOOLS_TAVDV_WAV_WRITER_H_

#include <cstdint>
#include <string>

#include "output_file.h"

namespace tavdv {

class WavWriter {
 public:
  WavWriter() = default;
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // Opens path (see OutputFile; overwrite is -y) and writes a header for channels x 16-bit
  // samples at sampleRate. An output that can be rewound gets the real lengths in its header
  // at the end. One that cannot (a pipe) is told declaredDataBytes, which Finish pads to with
  // silence, or, when that is unknown (negative), the streaming header: both RIFF lengths
  // 0xFFFFFFFF, "read to the end of the stream". Nothing is held in memory either way.
  bool Open(const std::string& path, bool overwrite, uint32_t channels, uint32_t sampleRate,
            std::string* error, int64_t declaredDataBytes = -1);
  // Appends interleaved little-endian 16-bit samples (bytes must be a multiple of a frame).
  bool Write(const uint8_t* data, size_t bytes, std::string* error);
  // Writes the lengths into the header and puts the file in place. An output never finished
  // is dropped when the writer goes (a file it was writing is removed).
  bool Finish(std::string* error);

  uint64_t DataBytes() const { return dataBytes_; }
  bool ToStandardOutput() const { return output_.ToStandardOutput(); }
  // The most data a RIFF file can hold.
  static constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - 36;
  // The data length of the streaming header.
  static constexpr uint32_t kStreamingLength = 0xFFFFFFFFu;

 private:
  bool PadPipe(std::string* error);

  OutputFile output_;
  bool seekable_ = true;
  long headerOffset_ = 0;
  int64_t declaredDataBytes_ = -1;
  uint64_t dataBytes_ = 0;
  uint32_t channels_ = 0;
  uint32_t sampleRate_ = 0;
};

}  // namespace tavdv

#endif  // TAVDV_TOOLS_TAVDV_WAV_WRITER_H_
