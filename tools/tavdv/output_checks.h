// Checks of output names made before any work: standard output and the extension that says
// what a file holds (whether a name may be written at all is output_file.h's).
#ifndef TAVDV_TOOLS_TAVDV_OUTPUT_CHECKS_H_
#define TAVDV_TOOLS_TAVDV_OUTPUT_CHECKS_H_

#include <cstdio>
#include <string>

namespace tavdv {

// "-" names standard output.
inline bool IsStandardOutput(const std::string& path) { return path == "-"; }
// Where the line that reports an output goes: standard error when the output itself goes to
// standard output.
inline std::FILE* ReportStream(const std::string& path) {
  return IsStandardOutput(path) ? stderr : stdout;
}
// The output's name in that line.
inline const char* OutputName(const std::string& path) {
  return IsStandardOutput(path) ? "standard output" : path.c_str();
}

// A PNG picture's name must end in ".png" (any case) when it has an extension at all; false
// with *error set for "shot.jpg".
bool CheckPngName(const std::string& path, std::string* error);
// The same for WAV audio: "out.mp3" is refused, "out.wav" and "out" are fine.
bool CheckWavName(const std::string& path, std::string* error);

}  // namespace tavdv

#endif  // TAVDV_TOOLS_TAVDV_OUTPUT_CHECKS_H_
