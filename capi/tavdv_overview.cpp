// The overview functions of the C API: audio peaks per frame, silent and damaged stretches,
// and the recapture verdict, over what the audio and tape functions give.
#include "interface/tavdv_overview.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "capi/tavdv_decoder.h"

namespace {

// Widened before adding, so the sum is made in 32 bits.
uint32_t BadBlocks(const tavdv_frame_blocks& b, uint32_t sequence) {
  return static_cast<uint32_t>(b.video_error_blocks[sequence]) + b.video_concealed_blocks[sequence];
}

// A frame whose picture is gone rather than marred.
bool Lost(const tavdv_tape_frame& f) {
  // Any one of the four signs is enough.
  return f.read_result != TAVDV_OK || f.metadata_result == TAVDV_METADATA_E_NOT_DV ||
         f.metadata.blank != 0 || (f.flags & TAVDV_TAPE_VIDEO_CONCEALED) != 0;
}

bool Damaged(const tavdv_tape_frame& f) { return (f.flags & TAVDV_TAPE_DAMAGED) != 0; }

// Sets *count before checking the capacity, so a caller whose array is too small learns the size
// to allocate. Nothing is copied in that case, not even the part that would fit.
template <typename T>
tavdv_result Deliver(const std::vector<T>& found, T* out, size_t capacity, size_t* count) {
  *count = found.size();
  if (found.size() > capacity) return TAVDV_E_BUFFER_TOO_SMALL;
  std::copy(found.begin(), found.end(), out);
  return TAVDV_OK;
}

// Joins damaged entries that are neighbours in the array; the frame numbers themselves are not
// compared. Damaged, damaged, clean, damaged gives two stretches, in array order.
std::vector<tavdv_damage_stretch> FindDamage(const tavdv_tape_frame* frames, size_t count) {
  std::vector<tavdv_damage_stretch> found;
  for (size_t n = 0; n < count; ++n) {
    const tavdv_tape_frame& f = frames[n];
    if (!Damaged(f)) continue;
    if (n == 0 || !Damaged(frames[n - 1])) {
      tavdv_damage_stretch s = {};
      s.first_frame = f.frame;
      found.push_back(s);
    }
    // Never empty here: a damaged entry without a damaged one before it has just opened a stretch,
    // and any other continues the last.
    tavdv_damage_stretch& s = found.back();
    s.last_frame = f.frame;
    s.error_video_blocks += f.metadata.error_video_blocks;
    s.concealed_video_blocks += f.metadata.concealed_video_blocks;
    s.audio_error_samples += static_cast<uint64_t>(f.metadata.audio_error_samples[0]) +
                             f.metadata.audio_error_samples[1];
    if (Lost(f)) ++s.lost_frames;
    // The count comes from the caller's data, so it is capped to keep the loop within the
    // per-sequence arrays.
    const uint32_t sequences = std::min<uint32_t>(f.blocks.sequences, TAVDV_MAX_DIF_SEQUENCES);
    // Sequences are numbered from 0: with 10 of them, 0, 2, 4, 6 and 8 add to the even sum and the
    // others to the odd one.
    for (uint32_t q = 0; q < sequences; ++q) {
      (q % 2 == 0 ? s.even_sequence_errors : s.odd_sequence_errors) += BadBlocks(f.blocks, q);
    }
  }
  return found;
}

// The peak of one frame's recorded audio of stream; 0 without audio or when its samples cannot
// be extracted. Fails only for a stream no segment records.
tavdv_result FramePeak(tavdv_decoder* decoder, uint32_t stream, int64_t frame,
                       std::vector<int16_t>* samples, uint16_t* peak) {
  *peak = 0;
  int64_t first = 0;
  uint32_t count = 0;
  const tavdv_result span =
      tavdv_audio_frame_samples(decoder, stream, TAVDV_AUDIO_EXACT, frame, &first, &count);
  if (span == TAVDV_E_AUDIO_STREAM) return span;
  // The count limit also protects the buffer, which tavdv_audio_peaks sizes for two channels of
  // TAVDV_AUDIO_FRAME_MAX_SAMPLES each.
  if (span != TAVDV_OK || count == 0 || count > TAVDV_AUDIO_FRAME_MAX_SAMPLES) return TAVDV_OK;
  size_t bytes = 0;
  const tavdv_result read = tavdv_read_audio_exact(
      decoder, stream, first, count, 2, samples->data(), samples->size() * sizeof(int16_t), &bytes);
  if (tavdv_failed(read)) return TAVDV_OK;
  // Takes the loudest sample over both channels. The magnitude is formed as an int, because -32768
  // gives 32768, which fits uint16_t but not int16_t.
  for (size_t s = 0; s < bytes / sizeof(int16_t); ++s) {
    *peak = std::max(*peak, static_cast<uint16_t>(std::abs(static_cast<int>((*samples)[s]))));
  }
  return TAVDV_OK;
}

}  // namespace

extern "C" {

// Frames are the file's own, and peaks[0] belongs to first_frame. When the call is stopped or
// fails midway, the peaks already written stay in the array.
tavdv_result tavdv_audio_peaks(tavdv_decoder* decoder, uint32_t stream, int64_t first_frame,
                               int64_t last_frame, uint16_t* peaks, size_t capacity,
                               tavdv_progress_callback progress, void* context) {
  if (decoder == nullptr || peaks == nullptr || first_frame < 0 || last_frame < first_frame ||
      last_frame >= decoder->info.source_frame_count) {
    return TAVDV_E_INVALID_ARGUMENT;
  }
  // Both ends are included: 10 to 19 is 10 frames.
  const int64_t frames = last_frame - first_frame + 1;
  if (static_cast<uint64_t>(frames) > capacity) return TAVDV_E_BUFFER_TOO_SMALL;
  return tavdv_capi::Guarded([&]() -> tavdv_result {
    // One buffer serves all frames, so the loop does not allocate per frame.
    std::vector<int16_t> samples(2 * TAVDV_AUDIO_FRAME_MAX_SAMPLES);
    for (int64_t i = 0; i < frames; ++i) {
      // Asked before frames 0, 256, 512 and so on of the range. With 1024 frames, the call at 256
      // reports a quarter of TAVDV_PROGRESS_FULL.
      if (progress != nullptr && i % 256 == 0 &&
          progress(context, static_cast<uint32_t>(i * TAVDV_PROGRESS_FULL / frames)) != 0) {
        return TAVDV_E_STOPPED;
      }
      const tavdv_result read = FramePeak(decoder, stream, first_frame + i, &samples, &peaks[i]);
      if (read != TAVDV_OK) return read;
    }
    // A stop answered here still returns TAVDV_E_STOPPED, although every peak has been written.
    if (progress != nullptr && progress(context, TAVDV_PROGRESS_FULL) != 0) return TAVDV_E_STOPPED;
    return TAVDV_OK;
  });
}

// Works on peaks alone, without a decoder; first_frame is the frame number of peaks[0] and shifts
// the results.
tavdv_result tavdv_silent_stretches(const uint16_t* peaks, size_t peak_count, int64_t first_frame,
                                    int64_t min_frames, tavdv_stretch* stretches, size_t capacity,
                                    size_t* count) {
  if (count == nullptr || min_frames < 1 || (peaks == nullptr && peak_count != 0) ||
      (stretches == nullptr && capacity != 0)) {
    return TAVDV_E_INVALID_ARGUMENT;
  }
  *count = 0;
  return tavdv_capi::Guarded([&]() -> tavdv_result {
    std::vector<tavdv_stretch> found;
    size_t n = 0;
    while (n < peak_count) {
      if (peaks[n] > TAVDV_SILENCE_PEAK) {
        ++n;
        continue;
      }
      // The end is exclusive. With first_frame 100, a quiet run from n = 3 to end = 8 has 5 frames
      // and is reported as 103 to 107.
      size_t end = n;
      while (end < peak_count && peaks[end] <= TAVDV_SILENCE_PEAK) ++end;
      if (static_cast<int64_t>(end - n) >= min_frames) {
        found.push_back(
            {first_frame + static_cast<int64_t>(n), first_frame + static_cast<int64_t>(end) - 1});
      }
      // The entry at n was quiet, so end lies past it and the loop moves on even when the run was
      // too short to keep.
      n = end;
    }
    return Deliver(found, stretches, capacity, count);
  });
}

tavdv_result tavdv_damage_stretches(const tavdv_tape_frame* frames, size_t frame_count,
                                    tavdv_damage_stretch* stretches, size_t capacity,
                                    size_t* count) {
  if (count == nullptr || (frames == nullptr && frame_count != 0) ||
      (stretches == nullptr && capacity != 0)) {
    return TAVDV_E_INVALID_ARGUMENT;
  }
  *count = 0;
  return tavdv_capi::Guarded([&]() -> tavdv_result {
    std::vector<tavdv_damage_stretch> found = FindDamage(frames, frame_count);
    // Longest first, then the most bad blocks; the stable sort leaves full ties in the order they
    // were found.
    std::stable_sort(found.begin(), found.end(),
                     [](const tavdv_damage_stretch& a, const tavdv_damage_stretch& b) {
                       // One less than the frame count of the stretch, which orders the lengths
                       // just the same.
                       const int64_t la = a.last_frame - a.first_frame;
                       const int64_t lb = b.last_frame - b.first_frame;
                       if (la != lb) return la > lb;
                       const uint64_t ba = a.error_video_blocks + a.concealed_video_blocks;
                       const uint64_t bb = b.error_video_blocks + b.concealed_video_blocks;
                       return ba > bb;
                     });
    return Deliver(found, stretches, capacity, count);
  });
}

// Asks for a recapture on any of three grounds: a second of damaged entries in a row, a single
// damaged entry whose picture is lost, or damage in at least one entry of a hundred.
uint32_t tavdv_damage_verdict(const tavdv_tape_frame* frames, size_t frame_count, uint32_t is625) {
  if (frames == nullptr || frame_count == 0) return TAVDV_VERDICT_NONE;
  const int64_t second = is625 != 0 ? 25 : 30;
  size_t damaged = 0;
  int64_t run = 0;
  bool recapture = false;
  for (size_t n = 0; n < frame_count; ++n) {
    if (!Damaged(frames[n])) {
      run = 0;
      continue;
    }
    ++damaged;
    // The run is counted before the lost test, so each damaged entry extends it. At 25 frames a
    // second, the 25th in a row decides.
    if (++run >= second || Lost(frames[n])) recapture = true;
  }
  if (damaged == 0) return TAVDV_VERDICT_NONE;
  // Multiplying avoids the rounding of a division: 10 damaged of 1000 gives 1000 and reaches the
  // limit, 9 gives 900 and does not.
  if (recapture || damaged * 100 >= frame_count) return TAVDV_VERDICT_RECAPTURE;
  return TAVDV_VERDICT_SOME;
}

}  // extern "C"
