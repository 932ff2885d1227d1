// The frame index: runs of equally spaced frames of one size, looked up by frame number.
#include <algorithm>

#include "platform/tav_frame_index.h"

// Packs frames into runs as a container parser appends them in file order, so that a long
// recording needs few entries, then turns a frame number back into an offset and size. Appending
// keeps runs, frame total, DV byte total and first free offset in step. A grid index bypasses the
// runs and computes everything from the stream's frame size.
bool TavIsDvFrameSize(uint32_t size) {
  switch (size) {
    case 120000:
    case 144000:
    case 240000:
    case 288000:
    case 480000:
    case 576000:
      return true;
    default:
      return false;
  }
}

bool CTavFrameIndex::Append(int64_t offset, uint32_t size) {
  if (!TavIsDvFrameSize(size) || offset < nextFree_) return false;
  if (!runs_.empty()) {
    TavFrameRun& last = runs_.back();
    // A run of one frame has no spacing yet, so the second frame of that size sets it: offsets 0
    // and 120008 give a stride of 120008, and the third must be at 240016.
    if (last.size == size &&
        (last.count == 1 || offset == last.offset + last.count * last.stride)) {
      if (last.count == 1) last.stride = offset - last.offset;
      ++last.count;
      ++frames_;
      nextFree_ = offset + size;
      dvBytes += size;
      return true;
    }
  }
  runs_.push_back(TavFrameRun{frames_, 1, offset, size, size});
  ++frames_;
  nextFree_ = offset + size;
  dvBytes += size;
  return true;
}

bool CTavFrameIndex::AppendRun(int64_t offset, uint32_t size, int64_t count) {
  if (count <= 0) return true;
  if (!Append(offset, size)) return false;
  if (count == 1) return true;
  TavFrameRun& last = runs_.back();
  if (last.count == 1) last.stride = size;
  // The first frame may have joined a run with gaps, whose stride cannot hold back-to-back frames;
  // the rest then go into a run that starts empty.
  if (last.stride != size || last.offset + last.count * last.stride != offset + size) {
    runs_.push_back(TavFrameRun{frames_, 0, offset + size, size, size});
  }
  TavFrameRun& run = runs_.back();
  run.count += count - 1;
  frames_ += count - 1;
  nextFree_ = offset + count * static_cast<int64_t>(size);
  dvBytes += (count - 1) * static_cast<int64_t>(size);
  return true;
}

int64_t CTavFrameIndex::FrameCount(uint32_t streamFrameSize) const {
  if (!IsGrid()) return frames_;
  if (streamFrameSize == 0 || fileSize <= gridStart) return 0;
  // A partial frame at the end is not counted.
  return (fileSize - gridStart) / static_cast<int64_t>(streamFrameSize);
}

bool CTavFrameIndex::Locate(int64_t frame, uint32_t streamFrameSize, TavFrameSpan* span) const {
  if (frame < 0) return false;
  if (IsGrid()) {
    const int64_t size = streamFrameSize;
    // Guards the multiplication below against overflow; the file's end is not checked here.
    if (size != 0 && frame > (INT64_MAX - gridStart) / size) return false;
    span->offset = gridStart + frame * size;
    span->size = streamFrameSize;
    return true;
  }
  if (frame >= frames_) return false;
  // Finds the first run starting after the frame; the one before it holds the frame.
  const auto after =
      std::upper_bound(runs_.begin(), runs_.end(), frame,
                       [](int64_t n, const TavFrameRun& run) { return n < run.firstFrame; });
  const TavFrameRun& run = *(after - 1);
  span->offset = run.offset + (frame - run.firstFrame) * run.stride;
  span->size = run.size;
  return true;
}

std::vector<TavFrameSegment> CTavFrameIndex::Segments(uint32_t streamFrameSize) const {
  std::vector<TavFrameSegment> segments;
  if (IsGrid()) {
    const int64_t count = FrameCount(streamFrameSize);
    if (count > 0) segments.push_back(TavFrameSegment{0, count, streamFrameSize});
    return segments;
  }
  for (const TavFrameRun& run : runs_) {
    // Only size matters here, so neighbouring runs with different strides merge.
    if (!segments.empty() && segments.back().size == run.size) {
      segments.back().count += run.count;
    } else {
      segments.push_back(TavFrameSegment{run.firstFrame, run.count, run.size});
    }
  }
  return segments;
}
