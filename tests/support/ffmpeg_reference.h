// ffmpeg, run as a program, as the reference the tests compare against.
#ifndef TAVDV_TESTS_SUPPORT_FFMPEG_REFERENCE_H_
#define TAVDV_TESTS_SUPPORT_FFMPEG_REFERENCE_H_

#include <cstdint>
#include <string>
#include <vector>

namespace ffref {

// Runs a shell command and returns what it printed on standard output (binary-safe).
std::vector<uint8_t> Capture(const std::string& command, int* exitCode = nullptr);
// Every frame of a DV file decoded by ffmpeg to raw video in an ffmpeg pixel format
// ("bgra", "yuyv422", "yuv420p", ...), frames one after the other.
std::vector<uint8_t> DecodeVideo(const std::string& path, const std::string& pixFmt,
                                 const std::string& extraArgs = "");
// The audio stream (0-based) of a DV file as interleaved signed 16-bit little-endian samples.
std::vector<uint8_t> DecodeAudio(const std::string& path, int stream = 0);
// Single-quoted for the shell.
std::string Quote(const std::string& s);

}  // namespace ffref

#endif  // TAVDV_TESTS_SUPPORT_FFMPEG_REFERENCE_H_
