// The film functions of the C API: a handle's cadence segments and the arithmetic between
// served and source frames, over the map the handle was opened with.
#include "interface/tavdv_film.h"

#include <string>
#include <vector>

#include "capi/tavdv_decoder.h"
#include "capi/utf8_path.h"
#include "interface/tav_cadence.h"

namespace {

// The map returned points into the handle's own vector rather than at a copy, so it holds only
// while the handle lives and its segments stay unchanged. The const_cast is there because the
// map's pointer is not const; callers here use the map for lookups alone.
TAV_CADENCE_MAP MapOf(const tavdv_decoder* decoder) {
  auto& segments = const_cast<std::vector<TAV_CADENCE_SEGMENT>&>(decoder->cadence);
  return {static_cast<uint32_t>(segments.size()), 0, segments.data()};
}

// Served frames the handle has: its served count, also when its last segment is cut short
// by the file.
bool Outside(const tavdv_decoder* decoder, int64_t served) {
  return served < 0 || served >= decoder->info.frame_count;
}

}  // namespace

extern "C" {

// Called with null segments and capacity 0, it sets *count and returns TAVDV_E_BUFFER_TOO_SMALL,
// or TAVDV_OK when the handle has no segments. The caller then sizes its array and calls again.
tavdv_result tavdv_cadence_segments(const tavdv_decoder* decoder, tavdv_cadence_segment* segments,
                                    size_t capacity, size_t* count) {
  if (decoder == nullptr || count == nullptr || (segments == nullptr && capacity != 0)) {
    return TAVDV_E_INVALID_ARGUMENT;
  }
  const std::vector<TAV_CADENCE_SEGMENT>& map = decoder->cadence;
  *count = map.size();
  if (capacity < map.size()) return TAVDV_E_BUFFER_TOO_SMALL;
  int64_t next = 0;
  for (size_t i = 0; i < map.size(); ++i) {
    // Each segment is counted as a map of its own, moved to start at frame 0: frames 100 to 149
    // become 0 to 49. The handle's segment is left as it was.
    TAV_CADENCE_SEGMENT alone = map[i];
    alone.lastFrame = alone.lastFrame - alone.firstFrame;
    alone.firstFrame = 0;
    const TAV_CADENCE_MAP one = {1, 0, &alone};
    int64_t served = 0;
    const uint32_t counted = TavCadenceServedCount(&one, &served);
    // A failure here leaves the segments before i already written, and *count at the full number.
    if (counted != TAV_OK) return counted;
    segments[i] = {
        map[i].firstFrame, map[i].lastFrame, map[i].phase, map[i].confidence, next, served};
    // The running total gives the next segment's first served frame: if two segments serve 40 and
    // 24 frames, they start at 0 and 40.
    next += served;
  }
  return TAVDV_OK;
}

// A map built from a phase given at open answers 0; only TAVDV_FRAMERATE_FIND_CADENCE sets the
// flag.
int tavdv_cadence_found(const tavdv_decoder* decoder) {
  return decoder != nullptr && decoder->cadenceFound ? 1 : 0;
}

tavdv_result tavdv_source_frames(const tavdv_decoder* decoder, int64_t served,
                                 int64_t* first_source, int64_t* second_source) {
  if (decoder == nullptr || first_source == nullptr || second_source == nullptr ||
      Outside(decoder, served)) {
    return TAVDV_E_INVALID_ARGUMENT;
  }
  if (decoder->info.pulldown_removed == 0) {
    *first_source = *second_source = served;
    return TAVDV_OK;
  }
  const TAV_CADENCE_MAP map = MapOf(decoder);
  return tavdv_capi::Guarded(
      [&] { return TavCadenceSourceFrames(&map, served, first_source, second_source); });
}

tavdv_result tavdv_served_frame(const tavdv_decoder* decoder, int64_t source, int64_t* served) {
  // The bound is the file's own frame count, not the served one, which is smaller under pulldown
  // removal.
  if (decoder == nullptr || served == nullptr || source < 0 ||
      source >= decoder->info.source_frame_count) {
    return TAVDV_E_INVALID_ARGUMENT;
  }
  if (decoder->info.pulldown_removed == 0) {
    *served = source;
    return TAVDV_OK;
  }
  const TAV_CADENCE_MAP map = MapOf(decoder);
  // The answer goes to a local first, so *served stays untouched on every failure.
  int64_t found = -1;
  const tavdv_result result =
      tavdv_capi::Guarded([&] { return TavCadenceServedFrame(&map, source, &found); });
  if (result != TAVDV_OK) return result;
  // The map can name a frame beyond the served count where the file cuts its last segment short.
  if (Outside(decoder, found)) return TAVDV_E_INVALID_ARGUMENT;
  *served = found;
  return TAVDV_OK;
}

// Works from a path alone, without a handle; *cadence is written only on success.
tavdv_result tavdv_detect_cadence(const char* path, int64_t first_frame, int64_t last_frame,
                                  tavdv_cadence* cadence) {
  if (path == nullptr || cadence == nullptr) return TAVDV_E_INVALID_ARGUMENT;
  return tavdv_capi::Guarded([&]() -> tavdv_result {
    std::wstring wide;
    if (!tavdv_capi::Utf8ToWide(path, &wide)) return TAVDV_E_OPEN;
    TAV_CADENCE found = {};
    const uint32_t result = TavDetectPulldownCadence(wide.c_str(), first_frame, last_frame, &found);
    if (result != TAV_OK) return result;
    *cadence = {found.phase, found.filePhase, found.confidence,
                0,           found.cycles,    found.movingCycles};
    return TAVDV_OK;
  });
}

}  // extern "C"
