// What the tests of the tavdv host need: running the real binary, reading back the PNG and WAV
// files it writes, and a decoder of the library opened the way the tool opens it.
#ifndef TAVDV_TESTS_TOOL_TOOL_SUPPORT_H_
#define TAVDV_TESTS_TOOL_TOOL_SUPPORT_H_

#include <cstdint>
#include <string>
#include <vector>

#include <tavdv/tav_raw_dv_decode.h>

namespace tooltest {

struct ToolResult {
  int exitCode = -1;  // the exit status, -1 when the process ended by a signal
  int signal = 0;     // the signal that ended it, 0 for none
  std::string out;    // standard output
  std::string err;    // standard error
  long maxRssKb = 0;  // the process's peak resident memory (RunToolIntoPipe)
};

// Runs the tavdv binary with args, standard input from stdinPath (/dev/null unless given).
// timeoutSeconds bounds a hung run (it is killed and reported with signal SIGKILL).
ToolResult RunTool(const std::vector<std::string>& args, int timeoutSeconds = 120,
                   const std::string& stdinPath = "/dev/null");

// Runs the tool with standard output into a pipe that this process drains as it fills (a pipe
// cannot be rewound, so what the tool writes there must be right the first time), and gives
// its peak resident memory.
ToolResult RunToolIntoPipe(const std::vector<std::string>& args);

// Lines of text, without their line breaks.
std::vector<std::string> Lines(const std::string& text);
// Every integer that follows `"key": ` in a JSON text, in order.
std::vector<int64_t> JsonIntegers(const std::string& json, const std::string& key);

struct Png {
  bool ok = false;
  std::string problem;
  uint32_t width = 0;
  uint32_t height = 0;
  int colorType = -1;
  int bitDepth = 0;
  std::vector<uint8_t> pixels;  // rows top first, as stored (RGB for the tool's pictures)
};
// Decodes a PNG with libpng.
Png ReadPng(const std::string& path);

struct Wav {
  bool ok = false;
  std::string problem;
  uint32_t riffSize = 0;
  uint16_t format = 0;
  uint16_t channels = 0;
  uint32_t sampleRate = 0;
  uint32_t byteRate = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 0;
  uint32_t dataSize = 0;
  std::vector<uint8_t> data;
  size_t fileSize = 0;
};
// Parses a canonical 44-byte-header PCM WAV file.
Wav ReadWav(const std::string& path);

// A decoder on a file through the public interface, probed, released at the end.
class LibraryDecoder {
 public:
  explicit LibraryDecoder(const std::string& path, uint32_t pulldownPattern = 0);
  ~LibraryDecoder();
  LibraryDecoder(const LibraryDecoder&) = delete;
  LibraryDecoder& operator=(const LibraryDecoder&) = delete;

  bool Ok() const { return info_ != nullptr; }
  CTavRawDvDecode* Get() const { return decoder_; }
  const TAV_STREAM_INFO& Info() const { return *info_; }
  const TAV_VIDEO_STREAM_INFO& Video() const { return *info_->videoStreams[0]; }

  // Frame n in format (packed bytes), empty on failure.
  std::vector<uint8_t> Frame(int64_t n, uint32_t format, uint32_t bytesPerPixel);
  // count samples of stream from start, sample-accurate; *rc gets the code.
  std::vector<uint8_t> Audio(int64_t start, uint32_t count, uint32_t channels, uint32_t stream,
                             uint32_t* rc);
  // Scene detection over from..to; waits for the end. Empty with *status != 0 on failure.
  std::vector<int64_t> Scenes(int64_t from, int64_t to, uint32_t sensitivity, uint32_t* status);

 private:
  CTavRawDvDecode* decoder_ = nullptr;
  TAV_STREAM_INFO* info_ = nullptr;
};

}  // namespace tooltest

#endif  // TAVDV_TESTS_TOOL_TOOL_SUPPORT_H_
