// The names of the result codes. The decoder itself has no text; these names belong to the C
// API, for hosts that show or log a failure (the Python module's errors carry them).
#include "interface/tav_raw_dv_decode.h"
#include "interface/tavdv.h"

namespace {

struct ResultName {
  tavdv_result code;
  const char* name;
};

#define TAVDV_NAMED(code) \
  { code, #code }
constexpr ResultName kNames[] = {
    TAVDV_NAMED(TAVDV_OK),
    TAVDV_NAMED(TAVDV_E_MEMORY),
    TAVDV_NAMED(TAVDV_E_OPEN),
    TAVDV_NAMED(TAVDV_E_INVALID_ARGUMENT),
    TAVDV_NAMED(TAVDV_E_READ),
    TAVDV_NAMED(TAVDV_E_NO_FILE_OBJECT),
    TAVDV_NAMED(TAVDV_E_DETECT_RUNNING),
    TAVDV_NAMED(TAVDV_E_THREAD),
    TAVDV_NAMED(TAVDV_E_NO_SINK),
    TAVDV_NAMED(TAVDV_E_CHANNELS),
    TAVDV_NAMED(TAVDV_W_AUDIO_SILENCE),
    TAVDV_NAMED(TAVDV_E_AUDIO_RANGE),
    TAVDV_NAMED(TAVDV_E_AUDIO_STREAM),
    TAVDV_NAMED(TAVDV_E_NO_AUDIO),
    TAVDV_NAMED(TAVDV_E_BUFFER_TOO_SMALL),
    TAVDV_NAMED(TAVDV_E_CONTAINER),
    TAVDV_NAMED(TAVDV_E_NO_DV_TRACK),
    TAVDV_NAMED(TAVDV_E_NO_WHOLE_FRAME),
    TAVDV_NAMED(TAVDV_E_AUDIO_STREAMS),
    TAVDV_NAMED(TAVDV_E_WEAVE_FORMAT),
    TAVDV_NAMED(TAVDV_E_VIDEO_READ),
    TAVDV_NAMED(TAVDV_E_ENGINE_NOT_DV),
    TAVDV_NAMED(TAVDV_E_ENGINE_UNSUPPORTED),
    TAVDV_NAMED(TAVDV_E_ENGINE_PIXEL_FORMAT),
    TAVDV_NAMED(TAVDV_E_ENGINE_BUFFER),
    TAVDV_NAMED(TAVDV_E_ENGINE_DECODE),
    TAVDV_NAMED(TAVDV_E_ENGINE_MEMORY),
    TAVDV_NAMED(TAVDV_E_ENGINE_NO_AUDIO),
    TAVDV_NAMED(TAVDV_E_ENGINE_SYSTEM_MISMATCH),
    TAVDV_NAMED(TAVDV_W_AUDIO_CONCEALED),
    TAVDV_NAMED(TAVDV_E_IMAGE_CAPACITY),
    TAVDV_NAMED(TAVDV_E_IMAGE_ARGUMENT),
};
#undef TAVDV_NAMED

// The C header repeats the interface's codes as macros; a code that drifts apart fails here.
static_assert(
    TAVDV_E_MEMORY == TAV_E_MEMORY && TAVDV_E_OPEN == TAV_E_OPEN &&
        TAVDV_E_INVALID_ARGUMENT == TAV_E_INVALID_ARGUMENT && TAVDV_E_READ == TAV_E_READ &&
        TAVDV_E_NO_FILE_OBJECT == TAV_E_NO_FILE_OBJECT &&
        TAVDV_E_DETECT_RUNNING == TAV_E_DETECT_RUNNING && TAVDV_E_THREAD == TAV_E_THREAD &&
        TAVDV_E_NO_SINK == TAV_E_NO_SINK && TAVDV_E_CHANNELS == TAV_E_CHANNELS &&
        TAVDV_W_AUDIO_SILENCE == TAV_W_AUDIO_SILENCE && TAVDV_E_AUDIO_RANGE == TAV_E_AUDIO_RANGE &&
        TAVDV_E_AUDIO_STREAM == TAV_E_AUDIO_STREAM && TAVDV_E_NO_AUDIO == TAV_E_NO_AUDIO &&
        TAVDV_E_BUFFER_TOO_SMALL == TAV_E_BUFFER_TOO_SMALL &&
        TAVDV_E_AUDIO_STREAMS == TAV_E_AUDIO_STREAMS && TAVDV_E_CONTAINER == TAV_E_CONTAINER &&
        TAVDV_E_NO_DV_TRACK == TAV_E_NO_DV_TRACK &&
        TAVDV_E_NO_WHOLE_FRAME == TAV_E_NO_WHOLE_FRAME &&
        TAVDV_E_WEAVE_FORMAT == TAV_E_WEAVE_FORMAT && TAVDV_E_VIDEO_READ == TAV_E_VIDEO_READ,
    "system codes");
static_assert(TAVDV_E_ENGINE_NOT_DV == TAV_E_ENGINE_NOT_DV &&
                  TAVDV_E_ENGINE_UNSUPPORTED == TAV_E_ENGINE_UNSUPPORTED &&
                  TAVDV_E_ENGINE_PIXEL_FORMAT == TAV_E_ENGINE_PIXEL_FORMAT &&
                  TAVDV_E_ENGINE_BUFFER == TAV_E_ENGINE_BUFFER &&
                  TAVDV_E_ENGINE_DECODE == TAV_E_ENGINE_DECODE &&
                  TAVDV_E_ENGINE_MEMORY == TAV_E_ENGINE_MEMORY &&
                  TAVDV_E_ENGINE_NO_AUDIO == TAV_E_ENGINE_NO_AUDIO &&
                  TAVDV_E_ENGINE_SYSTEM_MISMATCH == TAV_E_ENGINE_SYSTEM_MISMATCH &&
                  TAVDV_W_AUDIO_CONCEALED == TAV_W_ENGINE_AUDIO_CONCEALED &&
                  TAVDV_E_IMAGE_CAPACITY == TAV_E_IMAGE_CAPACITY &&
                  TAVDV_E_IMAGE_ARGUMENT == TAV_E_IMAGE_ARGUMENT,
              "engine and image codes");
static_assert(TAVDV_PIXEL_BGR24 == TAV_PIXEL_BGR24 && TAVDV_PIXEL_RGB24 == TAV_PIXEL_RGB24 &&
                  TAVDV_PIXEL_BGRA32 == TAV_PIXEL_BGRA32 &&
                  TAVDV_PIXEL_RGBA32 == TAV_PIXEL_RGBA32 && TAVDV_PIXEL_YUY2 == TAV_PIXEL_YUY2 &&
                  TAVDV_PIXEL_UYVY == TAV_PIXEL_UYVY && TAVDV_PIXEL_RAW_DV == TAV_PIXEL_RAW_DV &&
                  TAVDV_PIXEL_I420 == TAV_PIXEL_I420 && TAVDV_PIXEL_YV12 == TAV_PIXEL_YV12,
              "pixel formats");
static_assert(TAVDV_DECODE_INFO_WIDE == TAV_DECODE_INFO_WIDE &&
                  TAVDV_DECODE_INFO_CONCEALED == TAV_DECODE_INFO_CONCEALED &&
                  TAVDV_DECODE_INFO_NO_VAUX == TAV_DECODE_INFO_NO_VAUX &&
                  TAVDV_FRAMERATE_NATIVE == TAV_FRAMERATE_NATIVE &&
                  TAVDV_FRAMERATE_REMOVE_PULLDOWN == TAV_FRAMERATE_REMOVE_PULLDOWN &&
                  TAVDV_SCENE_COMPLETED == TAV_SCENE_COMPLETED &&
                  TAVDV_SCENE_STOPPED == TAV_SCENE_STOPPED &&
                  TAVDV_SCENE_FAILED == TAV_SCENE_FAILED &&
                  TAVDV_SCENE_ERROR_FILE_CLOSED == TAV_SCENE_ERROR_FILE_CLOSED &&
                  TAVDV_SCENE_ERROR_RESOURCES == TAV_SCENE_ERROR_RESOURCES &&
                  TAVDV_SCENE_ERROR_EXCEPTION == TAV_SCENE_ERROR_EXCEPTION,
              "flags, modes and scene outcomes");

}  // namespace

extern "C" {

const char* tavdv_result_name(tavdv_result code) {
  for (const ResultName& entry : kNames) {
    if (entry.code == code) return entry.name;
  }
  return "TAVDV_UNKNOWN_RESULT";
}

int tavdv_failed(tavdv_result code) {
  return code == TAVDV_OK || code == TAVDV_W_AUDIO_SILENCE || code == TAVDV_W_AUDIO_CONCEALED ? 0
                                                                                              : 1;
}

}  // extern "C"
