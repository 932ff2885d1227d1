// Matroska (EBML): the first video track whose codec is DV ('V_MS/VFW/FOURCC' with a DV FourCC
// in its BITMAPINFOHEADER); its frames are the payloads of the SimpleBlocks and Blocks of the
// clusters, found by walking the clusters' element headers (no payload is read).
#include <cstring>
#include <vector>

#include "utility/container/byte_reader.h"

namespace tavcontainer {
namespace {

constexpr uint32_t kEbml = 0x1A45DFA3;
constexpr uint32_t kSegment = 0x18538067;
constexpr uint32_t kTracks = 0x1654AE6B;
constexpr uint32_t kTrackEntry = 0xAE;
constexpr uint32_t kTrackNumber = 0xD7;
constexpr uint32_t kTrackType = 0x83;
constexpr uint32_t kCodecId = 0x86;
constexpr uint32_t kCodecPrivate = 0x63A2;
constexpr uint32_t kCluster = 0x1F43B675;
constexpr uint32_t kSimpleBlock = 0xA3;
constexpr uint32_t kBlockGroup = 0xA0;
constexpr uint32_t kBlock = 0xA1;
// Elements that may follow a cluster of unknown size at the segment's level.
constexpr uint32_t kLevelOne[] = {0x114D9B74, 0x1549A966, kTracks,    kCluster,
                                  0x1C53BB6B, 0x1941A469, 0x1043A770, 0x1254C367};

constexpr uint64_t kUnknownSize = ~uint64_t{0};

struct Element {
  uint32_t id = 0;
  int64_t offset = 0;   // of its ID
  int64_t payload = 0;  // where its data begins
  uint64_t size = 0;    // of its data; kUnknownSize when the writer left it open
};

bool IsDvFourCc(uint32_t code) {
  switch (LowerFourCc(code)) {
    case FourCc("dvsd"):
    case FourCc("dv25"):
    case FourCc("dvsl"):
    case FourCc("dvhd"):
    case FourCc("dv50"):
    case FourCc("dvh1"):
    case FourCc("cdvc"):
      return true;
    default:
      return false;
  }
}

class MatroskaParser {
 public:
  MatroskaParser(const ByteReader& file, CTavFrameIndex* index) : file_(file), index_(index) {}

  uint32_t Run() {
    index_->container = TavContainerKind::kMatroska;
    index_->kind = TavIndexKind::kMatroskaScan;
    Element header;
    uint32_t rc = ElementAt(0, file_.Size(), &header);
    if (rc != kTavIndexOk) return rc;
    if (header.id != kEbml || header.size == kUnknownSize) return kTavIndexDamaged;
    Element segment;
    rc = ElementAt(End(header, file_.Size()), file_.Size(), &segment);
    if (rc != kTavIndexOk) return rc;
    if (segment.id != kSegment) return kTavIndexDamaged;
    const int64_t end = End(segment, file_.Size());
    // The tracks come before the clusters in every file the DV tools write; a cluster before
    // them is read once they are known, by a second walk.
    rc = WalkSegment(segment.payload, end, false);
    if (rc != kTavIndexOk) return rc;
    if (track_ == 0) return kTavIndexNoDv;
    collecting_ = true;
    rc = WalkSegment(segment.payload, end, true);
    if (rc != kTavIndexOk) return rc;
    return index_->AppendedFrames() == 0 ? kTavIndexNoDv : kTavIndexOk;
  }

 private:
  // One past an element's last byte, clamped to limit (an open element runs to it).
  static int64_t End(const Element& e, int64_t limit) {
    if (e.size == kUnknownSize || e.size > static_cast<uint64_t>(limit - e.payload)) return limit;
    return e.payload + static_cast<int64_t>(e.size);
  }

  // An element longer than its parent is damage, unless the parent runs to the end of the
  // file: a capture cut off there keeps what it holds.
  bool RunsPast(const Element& e, int64_t limit) const {
    return e.size != kUnknownSize && e.size > static_cast<uint64_t>(limit - e.payload) &&
           limit < file_.Size();
  }

  // The element whose ID is at offset, inside [offset, limit).
  // An element of known size that ends inside its parent (which ends at `limit`).
  uint32_t SizedElementAt(int64_t offset, int64_t limit, Element* e) const {
    const uint32_t rc = ElementAt(offset, limit, e);
    if (rc != kTavIndexOk) return rc;
    if (e->size == kUnknownSize || e->size > static_cast<uint64_t>(limit - e->payload)) {
      return kTavIndexDamaged;
    }
    return kTavIndexOk;
  }

  uint32_t ElementAt(int64_t offset, int64_t limit, Element* e) const {
    uint8_t bytes[12] = {};
    if (offset >= limit) return kTavIndexDamaged;
    const int64_t room = limit - offset;
    const uint32_t want = room < 12 ? static_cast<uint32_t>(room) : 12;
    const uint32_t rc = file_.Read(offset, bytes, want);
    if (rc != kTavIndexOk) return rc;
    // The ID keeps its length marker: 1 to 4 bytes.
    uint32_t idLength = 1;
    while (idLength <= 4 && (bytes[0] & (0x80 >> (idLength - 1))) == 0) ++idLength;
    if (idLength > 4 || idLength >= want) return kTavIndexDamaged;
    uint32_t id = 0;
    for (uint32_t i = 0; i < idLength; ++i) id = (id << 8) | bytes[i];
    // The size: 1 to 8 bytes, its marker dropped; all ones means unknown.
    const uint8_t first = bytes[idLength];
    uint32_t sizeLength = 1;
    while (sizeLength <= 8 && (first & (0x80 >> (sizeLength - 1))) == 0) ++sizeLength;
    if (sizeLength > 8 || idLength + sizeLength > want) return kTavIndexDamaged;
    uint64_t size = first & (0xFF >> sizeLength);
    bool allOnes = size == (0xFFu >> sizeLength);
    for (uint32_t i = 1; i < sizeLength; ++i) {
      size = (size << 8) | bytes[idLength + i];
      allOnes = allOnes && bytes[idLength + i] == 0xFF;
    }
    e->id = id;
    e->offset = offset;
    e->payload = offset + idLength + sizeLength;
    e->size = allOnes ? kUnknownSize : size;
    return kTavIndexOk;
  }

  static bool IsLevelOne(uint32_t id) {
    for (uint32_t level : kLevelOne) {
      if (id == level) return true;
    }
    return false;
  }

  uint32_t WalkSegment(int64_t at, int64_t end, bool clusters) {
    while (at < end) {
      Element e;
      uint32_t rc = ElementAt(at, end, &e);
      if (rc != kTavIndexOk) return rc;
      if (RunsPast(e, end)) return kTavIndexDamaged;
      int64_t next = End(e, end);
      if (e.id == kTracks && !clusters) {
        if (e.size == kUnknownSize) return kTavIndexDamaged;
        rc = ReadTracks(e.payload, next);
      } else if (e.id == kCluster) {
        if (e.size == kUnknownSize) {
          rc = WalkCluster(e.payload, end, true, &next);
        } else if (clusters) {
          rc = WalkCluster(e.payload, next, false, &next);
        }
      } else if (e.size == kUnknownSize) {
        return kTavIndexDamaged;  // only clusters are left open
      }
      if (rc != kTavIndexOk) return rc;
      at = next;
    }
    return kTavIndexOk;
  }

  // The blocks of one cluster; an open cluster ends at the next element of the segment's
  // level, where *next is left.
  uint32_t WalkCluster(int64_t at, int64_t end, bool open, int64_t* next) {
    while (at < end) {
      Element e;
      uint32_t rc = ElementAt(at, end, &e);
      if (rc != kTavIndexOk) return rc;
      if (open && IsLevelOne(e.id)) break;
      if (e.size == kUnknownSize) return kTavIndexDamaged;
      const int64_t elementEnd = End(e, end);
      if (e.size > static_cast<uint64_t>(elementEnd - e.payload)) {
        if (RunsPast(e, end)) return kTavIndexDamaged;
        // A block cut off by the end of a capture is no frame.
        at = end;
        break;
      }
      if (collecting_ && e.id == kSimpleBlock) {
        rc = AddBlock(e);
      } else if (collecting_ && e.id == kBlockGroup) {
        rc = WalkBlockGroup(e.payload, elementEnd);
      }
      if (rc != kTavIndexOk) return rc;
      at = elementEnd;
    }
    *next = at;
    return kTavIndexOk;
  }

  uint32_t WalkBlockGroup(int64_t at, int64_t end) {
    while (at < end) {
      Element e;
      uint32_t rc = SizedElementAt(at, end, &e);
      if (rc != kTavIndexOk) return rc;
      if (e.id == kBlock) {
        rc = AddBlock(e);
        if (rc != kTavIndexOk) return rc;
      }
      at = e.payload + static_cast<int64_t>(e.size);
    }
    return kTavIndexOk;
  }

  // A block: the track number (a size-coded number), a 16-bit time, flags, then the frame.
  uint32_t AddBlock(const Element& block) {
    uint8_t head[12] = {};
    const uint32_t want = block.size < 12 ? static_cast<uint32_t>(block.size) : 12;
    if (want < 4) return kTavIndexDamaged;
    const uint32_t rc = file_.Read(block.payload, head, want);
    if (rc != kTavIndexOk) return rc;
    uint32_t length = 1;
    while (length <= 8 && (head[0] & (0x80 >> (length - 1))) == 0) ++length;
    if (length > 8 || length + 3 > want) return kTavIndexDamaged;
    uint64_t track = head[0] & (0xFF >> length);
    for (uint32_t i = 1; i < length; ++i) track = (track << 8) | head[i];
    if (track != track_) return kTavIndexOk;
    const uint8_t flags = head[length + 2];
    if ((flags & 0x06) != 0) return kTavIndexDamaged;  // laced: no DV writer laces frames
    const uint64_t header = length + 3;
    const uint64_t size = block.size - header;
    if (size > 0xFFFFFFFFu) return kTavIndexDamaged;
    const int64_t offset = block.payload + static_cast<int64_t>(header);
    if (!file_.Holds(offset, size) || !index_->Append(offset, static_cast<uint32_t>(size))) {
      return kTavIndexDamaged;
    }
    return kTavIndexOk;
  }

  uint32_t ReadTracks(int64_t at, int64_t end) {
    while (at < end) {
      Element e;
      uint32_t rc = SizedElementAt(at, end, &e);
      if (rc != kTavIndexOk) return rc;
      const int64_t entryEnd = e.payload + static_cast<int64_t>(e.size);
      if (e.id == kTrackEntry) {
        rc = ReadTrackEntry(e.payload, entryEnd);
        if (rc != kTavIndexOk) return rc;
      }
      at = entryEnd;
    }
    return kTavIndexOk;
  }

  // What a track entry says of its track.
  struct Track {
    uint64_t number = 0;
    uint64_t type = 0;
    char codec[32] = {};
    uint32_t fourCc = 0;
  };

  uint32_t ReadTrackField(const Element& e, Track* track) const {
    uint8_t bytes[20] = {};
    uint32_t rc = kTavIndexOk;
    if ((e.id == kTrackNumber || e.id == kTrackType) && e.size >= 1 && e.size <= 8) {
      rc = file_.Read(e.payload, bytes, static_cast<uint32_t>(e.size));
      uint64_t value = 0;
      for (uint64_t i = 0; i < e.size; ++i) value = (value << 8) | bytes[i];
      (e.id == kTrackNumber ? track->number : track->type) = value;
    } else if (e.id == kCodecId && e.size < sizeof track->codec) {
      rc = file_.Read(e.payload, track->codec, static_cast<uint32_t>(e.size));
    } else if (e.id == kCodecPrivate && e.size >= 20) {
      rc = file_.Read(e.payload, bytes, 20);
      track->fourCc = Le32(bytes + 16);  // biCompression of the BITMAPINFOHEADER
    }
    return rc;
  }

  uint32_t ReadTrackEntry(int64_t at, int64_t end) {
    Track track;
    while (at < end) {
      Element e;
      uint32_t rc = SizedElementAt(at, end, &e);
      if (rc != kTavIndexOk) return rc;
      rc = ReadTrackField(e, &track);
      if (rc != kTavIndexOk) return rc;
      at = e.payload + static_cast<int64_t>(e.size);
    }
    if (track.type == 2) ++index_->pcmStreams;
    if (track_ == 0 && track.type == 1 && track.number != 0 &&
        std::strcmp(track.codec, "V_MS/VFW/FOURCC") == 0 && IsDvFourCc(track.fourCc)) {
      track_ = track.number;
    }
    return kTavIndexOk;
  }

  const ByteReader& file_;
  CTavFrameIndex* index_;
  uint64_t track_ = 0;       // the DV track's number; 0 until found
  bool collecting_ = false;  // the second walk, which takes the blocks
};

}  // namespace

uint32_t IndexMatroska(const ByteReader& file, CTavFrameIndex* index) {
  return MatroskaParser(file, index).Run();
}

}  // namespace tavcontainer
