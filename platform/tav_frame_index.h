// Where each DV frame of a file lies: frame n -> byte range, built once when the file is opened
// (from a container's own index, or by a scan of a raw DV file's frame headers) and read-only
// afterwards, so every reader of the file (the host's calls, read-ahead workers, a scene scan)
// shares one.
#ifndef TAVDV_PLATFORM_TAV_FRAME_INDEX_H_
#define TAVDV_PLATFORM_TAV_FRAME_INDEX_H_

#include <cstdint>
#include <memory>
#include <vector>

class ITavFile;

enum class TavContainerKind : uint32_t {
  kRawDv = 0,
  kAvi = 1,
  kQuickTime = 2,
  kMatroska = 3,
};

// How the frame positions were found.
enum class TavIndexKind : uint32_t {
  kRawScan = 0,      // raw DV: the header of each frame, one after the other
  kRawGrid = 1,      // raw DV without a readable frame header: frames of the probe's size
  kAviIdx1 = 2,      // the AVI 1.0 index
  kOpenDml = 3,      // OpenDML super index and its standard indexes
  kAviScan = 4,      // an AVI without a usable index: the movi chunks one after the other
  kQuickTime = 5,    // the sample tables (stsz, stsc, stco/co64)
  kMatroskaScan = 6  // the SimpleBlocks and Blocks of the clusters, one after the other
};

struct TavFrameSpan {
  int64_t offset = 0;
  uint32_t size = 0;
};

// A run of frames of one size at a constant distance from each other.
struct TavFrameRun {
  int64_t firstFrame;
  int64_t count;
  int64_t offset;  // of the run's first frame
  int64_t stride;  // from one frame's offset to the next's
  uint32_t size;
};

// Frames of one size in a row: a stretch of one DV system.
struct TavFrameSegment {
  int64_t firstFrame;
  int64_t count;
  uint32_t size;
};

class CTavFrameIndex {
 public:
  // Frames of the stream. A grid (raw DV whose first frame header cannot be read) is cut into
  // frames of streamFrameSize, the size the probe chose, from gridStart.
  int64_t FrameCount(uint32_t streamFrameSize) const;
  // Frame n's bytes; false when there is no such frame. A grid places any n >= 0 whose offset
  // can be formed, the file deciding whether the bytes are there.
  bool Locate(int64_t frame, uint32_t streamFrameSize, TavFrameSpan* span) const;
  // The stretches of one frame size, in order (a grid is one stretch of streamFrameSize).
  std::vector<TavFrameSegment> Segments(uint32_t streamFrameSize) const;
  bool IsGrid() const { return kind == TavIndexKind::kRawGrid; }

  // For the builders: appends the next frame. False when its size is no DV frame size or it
  // overlaps or precedes the previous frame: frames are kept in file order, so a file of n
  // bytes never yields more than n / 120000 of them, whatever its index claims.
  bool Append(int64_t offset, uint32_t size);
  // Appends count frames of size back to back from offset (the rest of a raw file taken as
  // frames of one size); false as Append.
  bool AppendRun(int64_t offset, uint32_t size, int64_t count);
  int64_t AppendedFrames() const { return frames_; }

  TavContainerKind container = TavContainerKind::kRawDv;
  TavIndexKind kind = TavIndexKind::kRawGrid;
  uint32_t aviType = 0;       // 1 (one interleaved DV stream) or 2 (DV video + audio), AVI only
  int64_t fileSize = 0;       // the file's bytes when the index was built
  int64_t gridStart = 0;      // raw DV: where the first whole frame begins
  int64_t dvBytes = 0;        // bytes of all indexed frames (0 for a grid)
  int64_t trailingBytes = 0;  // raw DV scan: bytes after the last whole frame
  // Raw DV scan: frames whose header names the other system but that do not stand at its size
  // (a stray header inside a stretch, served at the stretch's size).
  int64_t strayHeaderFrames = 0;
  int64_t firstStrayHeaderFrame = -1;
  // Raw DV: a frame starts at gridStart, but the file ends before the frame does.
  bool partialFrameOnly = false;
  uint32_t pcmStreams = 0;  // AVI type 2 and the others: audio tracks beside the DV (not used)
  // An AVI's first PCM track beside the DV: its format and bytes (-1: not known).
  struct PcmTrack {
    uint32_t channels = 0;
    uint32_t sampleRate = 0;
    uint32_t bits = 0;
    int64_t bytes = 0;
  } pcm;

 private:
  std::vector<TavFrameRun> runs_;
  int64_t frames_ = 0;
  int64_t nextFree_ = 0;
};

// The sizes of DV frames: 25 Mb/s (120000, 144000), 50 Mb/s and 100 Mb/s, 525/60 and 625/50.
bool TavIsDvFrameSize(uint32_t size);
// 625/50 for a size of that system's frames.
inline bool TavFrameSizeIs625(uint32_t size) { return size % 144000u == 0; }

// Result codes of the builder (the interface's TAV_E_MEMORY, _READ, _CONTAINER, _NO_DV_TRACK).
constexpr uint32_t kTavIndexOk = 0;
constexpr uint32_t kTavIndexMemory = 0x10001;
constexpr uint32_t kTavIndexRead = 0x10005;
constexpr uint32_t kTavIndexDamaged = 0x10020;  // a container whose structure does not hold
constexpr uint32_t kTavIndexNoDv = 0x10021;     // a container without DV frames

// Reads the open file's container (told by its bytes, never its name) and indexes its DV
// frames. Every size read from the file is checked against the file before it is used.
uint32_t TavBuildFrameIndex(ITavFile* file, std::shared_ptr<const CTavFrameIndex>* index);

#endif  // TAVDV_PLATFORM_TAV_FRAME_INDEX_H_
