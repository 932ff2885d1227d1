// Result codes as text, exit codes and error output.
#include "messages.h"

#include <cstdio>

#include <tavdv/tav_raw_dv_decode.h>

namespace tavdv {

namespace {

struct ResultInfo {
  uint32_t code;
  const char* name;
  const char* text;
};

const ResultInfo kResults[] = {
    {TAV_OK, "TAV_OK", "success"},
    {TAV_E_MEMORY, "TAV_E_MEMORY", "out of memory"},
    {TAV_E_OPEN, "TAV_E_OPEN", "cannot open the file"},
    {TAV_E_READ, "TAV_E_READ", "cannot read the file (past its end, or a device error)"},
    {TAV_E_NO_FILE_OBJECT, "TAV_E_NO_FILE_OBJECT", "the decoder has no file"},
    {TAV_E_DETECT_RUNNING, "TAV_E_DETECT_RUNNING", "scene detection is already running"},
    {TAV_E_THREAD, "TAV_E_THREAD", "cannot start a scene-detection thread"},
    {TAV_E_NO_SINK, "TAV_E_NO_SINK", "scene detection needs a notification sink"},
    {TAV_E_CHANNELS, "TAV_E_CHANNELS", "that channel count cannot be made from the stream"},
    {TAV_W_AUDIO_SILENCE, "TAV_W_AUDIO_SILENCE",
     "some frames had no usable audio and were filled with silence"},
    {TAV_E_AUDIO_RANGE, "TAV_E_AUDIO_RANGE", "the audio range lies (partly) outside the file"},
    {TAV_E_AUDIO_STREAM, "TAV_E_AUDIO_STREAM", "no such audio stream"},
    {TAV_E_NO_AUDIO, "TAV_E_NO_AUDIO", "the file has no audio"},
    {TAV_E_BUFFER_TOO_SMALL, "TAV_E_BUFFER_TOO_SMALL", "the buffer is too small"},
    {TAV_E_CONTAINER, "TAV_E_CONTAINER",
     "the container is damaged (a chunk, box or index points outside the file or back into "
     "its frames)"},
    {TAV_E_NO_DV_TRACK, "TAV_E_NO_DV_TRACK", "the container holds no DV track or no DV frame"},
    {TAV_E_NO_WHOLE_FRAME, "TAV_E_NO_WHOLE_FRAME",
     "the file holds the start of a DV frame but not one whole frame"},
    {TAV_E_AUDIO_STREAMS, "TAV_E_AUDIO_STREAMS",
     "too many audio streams, or the audio converter failed"},
    {TAV_E_WEAVE_FORMAT, "TAV_E_WEAVE_FORMAT",
     "a split film frame cannot be woven in that pixel format"},
    {TAV_E_VIDEO_READ, "TAV_E_VIDEO_READ", "the frame cannot be read (truncated file?)"},
    {TAV_E_ENGINE_NOT_DV, "TAV_E_ENGINE_NOT_DV", "no valid DV frame header"},
    {TAV_E_ENGINE_UNSUPPORTED, "TAV_E_ENGINE_UNSUPPORTED",
     "unsupported kind of DV (a signal type the decoder does not know, or DIF channels "
     "missing)"},
    {TAV_E_ENGINE_PIXEL_FORMAT, "TAV_E_ENGINE_PIXEL_FORMAT", "unknown pixel format"},
    {TAV_E_ENGINE_BUFFER, "TAV_E_ENGINE_BUFFER", "the picture buffer is too small"},
    {TAV_E_ENGINE_DECODE, "TAV_E_ENGINE_DECODE", "the frame cannot be decoded (damaged?)"},
    {TAV_E_ENGINE_MEMORY, "TAV_E_ENGINE_MEMORY", "the DV engine ran out of memory"},
    {TAV_E_ENGINE_NO_AUDIO, "TAV_E_ENGINE_NO_AUDIO", "the frame carries no audio"},
    {TAV_E_ENGINE_SYSTEM_MISMATCH, "TAV_E_ENGINE_SYSTEM_MISMATCH",
     "the frame is of another DV system than the file's first frame (damaged?)"},
    {TAV_W_ENGINE_AUDIO_CONCEALED, "TAV_W_ENGINE_AUDIO_CONCEALED",
     "some damaged audio samples were concealed"},
    {TAV_W_ENGINE_VIDEO_CONCEALED, "TAV_W_ENGINE_VIDEO_CONCEALED",
     "nothing of the frame could be read; the picture is the nearest readable frame before it"},
    {TAV_E_IMAGE_CAPACITY, "TAV_E_IMAGE_CAPACITY", "the picture buffer is too small"},
    {TAV_E_IMAGE_ARGUMENT, "TAV_E_IMAGE_ARGUMENT", "bad picture size for field operations"},
};

const ResultInfo* Find(uint32_t code) {
  for (const ResultInfo& info : kResults) {
    if (info.code == code) return &info;
  }
  return nullptr;
}

}  // namespace

const char* ResultName(uint32_t code) {
  const ResultInfo* info = Find(code);
  return info ? info->name : "";
}

std::string ResultText(uint32_t code) {
  const ResultInfo* info = Find(code);
  return info ? info->text : "unknown result code";
}

std::string Hex(uint32_t code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", code);
  return text;
}

std::string DescribeResult(uint32_t code) {
  const ResultInfo* info = Find(code);
  std::string text = ResultText(code) + " (";
  if (info != nullptr) text += std::string(info->name) + " ";
  return text + Hex(code) + ")";
}

int ExitCodeFor(uint32_t code) {
  switch (code) {
    case TAV_OK:
      return kExitOk;
    case TAV_E_OPEN:
    case TAV_E_NO_FILE_OBJECT:
      return kExitCannotOpen;
    case TAV_E_READ:
    case TAV_E_VIDEO_READ:
    case TAV_E_ENGINE_NOT_DV:
    case TAV_E_ENGINE_UNSUPPORTED:
    case TAV_E_ENGINE_DECODE:
    case TAV_E_ENGINE_SYSTEM_MISMATCH:
    case TAV_E_ENGINE_NO_AUDIO:
    case TAV_W_ENGINE_VIDEO_CONCEALED:  // refused under --strict
      return kExitNotDv;
    default:
      return kExitFailure;
  }
}

void PrintError(const std::string& text) {
  std::fflush(stdout);
  std::fprintf(stderr, "tavdv: %s\n", text.c_str());
}

void PrintWarning(const std::string& text) {
  std::fflush(stdout);
  std::fprintf(stderr, "tavdv: warning: %s\n", text.c_str());
}

int FailWithResult(const std::string& context, uint32_t code) {
  PrintError(context + ": " + DescribeResult(code));
  const int exitCode = ExitCodeFor(code);
  return exitCode == kExitOk ? kExitFailure : exitCode;
}

int FailUsage(const std::string& command, const std::string& text) {
  PrintError((command.empty() ? "" : command + ": ") + text);
  std::fprintf(stderr, "Try 'tavdv %s--help' for more information.\n",
               command.empty() ? "" : (command + " ").c_str());
  return kExitUsage;
}

}  // namespace tavdv
