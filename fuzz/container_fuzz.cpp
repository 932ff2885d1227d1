// The frame index over an arbitrary file image: container detection and the AVI, QuickTime,
// Matroska and raw DV parsers, then a decoder on the same bytes.
//
// The image is put into a memory file (memfd) and opened by its /proc/self/fd path, so it is
// read through the real file layer. Besides memory errors the target stops on broken promises:
// a frame outside the file or overlapping the one before, a size that is no DV frame's, more
// frames than the file can hold, and a raw frame served that is not the file's bytes.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "interface/tav_frame_source.h"
#include "interface/tav_raw_dv_decode.h"
#include "platform/tav_file.h"
#include "platform/tav_frame_index.h"

namespace {

[[noreturn]] void Broken(const char* what) {
  std::fprintf(stderr, "container_fuzz: %s\n", what);
  std::abort();
}
void Expect(bool ok, const char* what) {
  if (!ok) Broken(what);
}

void CheckIndex(const CTavFrameIndex& index, size_t size) {
  const uint32_t probed = 120000;  // a grid is cut at the size a probe would give
  const int64_t frames = index.FrameCount(probed);
  Expect(frames >= 0 && frames <= static_cast<int64_t>(size / 120000), "more frames than bytes");
  int64_t end = 0;
  for (int64_t n = 0; n < frames; ++n) {
    TavFrameSpan span;
    Expect(index.Locate(n, probed, &span), "a counted frame cannot be located");
    Expect(TavIsDvFrameSize(span.size), "a frame of no DV size");
    Expect(span.offset >= end, "frames overlap or go back");
    Expect(span.offset + span.size <= static_cast<int64_t>(size), "a frame outside the file");
    end = span.offset + span.size;
  }
}

// A decoder on the same bytes serves, for the frames it reads, exactly the bytes the index
// places there.
void CheckDecoder(const std::wstring& path, const uint8_t* image, size_t size,
                  const CTavFrameIndex* index) {
  CTavRawDvDecode* dec = nullptr;
  TAV_OPEN_MODE mode = {};
  mode.openFlag = 1;
  const uint32_t created =
      TavCreateRawDvDecode(&dec, path.c_str(), mode, TAV_FRAMERATE_NATIVE, TAV_REPEAT_PATTERN_NONE);
  if (created != TAV_OK) {
    Expect(dec == nullptr, "a failed creation left a decoder");
    return;
  }
  Expect(index != nullptr, "a decoder made where the index failed");
  TAV_STREAM_INFO* info = nullptr;
  if (dec->GetStreamInfo(&info) == TAV_OK) {
    TAV_SOURCE_INFO source;
    TAV_SOURCE_SEGMENT first;
    Expect(TavGetSourceInfo(dec, &source) == TAV_OK, "no source information after a probe");
    std::vector<uint8_t> frame(TAV_SOURCE_LARGEST_FRAME);
    const int64_t last = source.frameCount - 1;
    if (last >= 0) Expect(TavGetSourceSegment(dec, 0, &first) == TAV_OK, "no first segment");
    for (int64_t n : {int64_t{0}, last / 2, last}) {
      uint32_t bytes = 0;
      if (n < 0 ||
          TavReadSourceFrame(dec, n, frame.data(), TAV_SOURCE_LARGEST_FRAME, &bytes) != TAV_OK) {
        continue;
      }
      TavFrameSpan span;
      Expect(index->Locate(n, first.frameSize, &span), "a frame served that the index lacks");
      Expect(span.size == bytes && span.offset >= 0 &&
                 static_cast<uint64_t>(span.offset) + bytes <= size &&
                 std::memcmp(image + span.offset, frame.data(), bytes) == 0,
             "a frame's bytes are not the file's");
    }
    dec->ReleaseStreamInfo(info);
  }
  dec->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int fd = ::memfd_create("container_fuzz", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (size > 0 && ::write(fd, data, size) != static_cast<ssize_t>(size)) {
    ::close(fd);
    return 0;
  }
  const std::string name = "/proc/self/fd/" + std::to_string(fd);
  const std::wstring path(name.begin(), name.end());
  std::shared_ptr<const CTavFrameIndex> index;
  {
    CTavFile file(path.c_str(), kTavFileRead, nullptr);
    if (file.GetError() == 0 && TavBuildFrameIndex(&file, &index) == kTavIndexOk) {
      Expect(index != nullptr, "no index after success");
      CheckIndex(*index, size);
    }
  }
  CheckDecoder(path, data, size, index.get());
  ::close(fd);
  return 0;
}
