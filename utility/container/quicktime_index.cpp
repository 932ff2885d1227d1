// QuickTime / ISO base media: the first video track whose sample entry is DV ('dvc ', 'dvcp',
// 'dvpp', 'dv5n', 'dv5p', 'dvh*'); its samples placed by the sample tables: sizes from stsz,
// samples per chunk from stsc, chunk offsets from stco or co64. The tables are read a block
// of entries at a time, whatever counts they claim.
#include <vector>

#include "utility/container/byte_reader.h"

namespace tavcontainer {
namespace {

// Box types are compared as big-endian codes, the way they stand in the file.
constexpr uint32_t Type(const char (&s)[5]) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(s[0])) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 8) |
         static_cast<uint32_t>(static_cast<uint8_t>(s[3]));
}

constexpr uint32_t kEntryBlock = 4096;

struct Box {
  int64_t offset = 0;   // of its header
  int64_t payload = 0;  // where its contents begin
  int64_t end = 0;      // one past its last byte
  uint32_t type = 0;
};

bool IsDvSampleEntry(uint32_t format) {
  switch (format) {
    case Type("dvc "):
    case Type("dvcp"):
    case Type("dvpp"):
    case Type("dv5n"):
    case Type("dv5p"):
      return true;
    default:
      return (format >> 8) == (Type("dvh ") >> 8);  // dvh1, dvh2, dvh3, dvh5, dvh6, dvhp, dvhq
  }
}

// Entries of a table box read in order, a block at a time.
class TableCursor {
 public:
  TableCursor(const ByteReader& file, int64_t first, uint32_t count, uint32_t entryBytes)
      : file_(file), next_(first), left_(count), entryBytes_(entryBytes) {}

  // The next entry's bytes; null at the end or on a failed read (*rc tells).
  const uint8_t* Next(uint32_t* rc) {
    if (at_ == filled_) {
      if (left_ == 0) return nullptr;
      const uint32_t n = left_ < kEntryBlock ? left_ : kEntryBlock;
      block_.resize(static_cast<size_t>(n) * entryBytes_);
      *rc = file_.Read(next_, block_.data(), n * entryBytes_);
      if (*rc != kTavIndexOk) return nullptr;
      next_ += static_cast<int64_t>(n) * entryBytes_;
      left_ -= n;
      at_ = 0;
      filled_ = n;
    }
    return block_.data() + static_cast<size_t>(at_++) * entryBytes_;
  }

 private:
  const ByteReader& file_;
  int64_t next_;
  uint32_t left_;
  uint32_t entryBytes_;
  std::vector<uint8_t> block_;
  uint32_t at_ = 0;
  uint32_t filled_ = 0;
};

// The boxes of one DV track's sample table.
struct SampleTable {
  Box stsz;
  Box stsc;
  Box chunkOffsets;
  bool wideOffsets = false;  // co64
};

class QuickTimeParser {
 public:
  QuickTimeParser(const ByteReader& file, CTavFrameIndex* index) : file_(file), index_(index) {}

  uint32_t Run() {
    index_->container = TavContainerKind::kQuickTime;
    index_->kind = TavIndexKind::kQuickTime;
    Box moov;
    bool found = false;
    uint32_t rc = ForEachBox(0, file_.Size(), true, [&](const Box& box) {
      if (box.type == Type("moov") && !found) {
        moov = box;
        found = true;
      }
      return kTavIndexOk;
    });
    if (rc != kTavIndexOk) return rc;
    if (!found) return kTavIndexNoDv;
    rc = ForEachBox(moov.payload, moov.end, false, [&](const Box& box) {
      return box.type == Type("trak") ? ReadTrack(box) : kTavIndexOk;
    });
    if (rc != kTavIndexOk) return rc;
    if (!haveTrack_) return kTavIndexNoDv;
    rc = PlaceSamples();
    if (rc != kTavIndexOk) return rc;
    return index_->AppendedFrames() == 0 ? kTavIndexNoDv : kTavIndexOk;
  }

 private:
  // The box whose header is at offset, inside [offset, end). A top-level box of size 0 runs to
  // the end of the file.
  uint32_t BoxAt(int64_t offset, int64_t end, bool topLevel, Box* box) const {
    uint8_t header[16];
    if (offset > end - 8) return kTavIndexDamaged;
    uint32_t rc = file_.Read(offset, header, 8);
    if (rc != kTavIndexOk) return rc;
    uint64_t size = Be32(header);
    box->type = Be32(header + 4);
    box->offset = offset;
    box->payload = offset + 8;
    if (size == 1) {
      if (offset > end - 16) return kTavIndexDamaged;
      rc = file_.Read(offset + 8, header + 8, 8);
      if (rc != kTavIndexOk) return rc;
      size = Be64(header + 8);
      box->payload = offset + 16;
      if (size < 16) return kTavIndexDamaged;
    } else if (size == 0) {
      if (!topLevel) return kTavIndexDamaged;
      size = static_cast<uint64_t>(end - offset);
    } else if (size < 8) {
      return kTavIndexDamaged;
    }
    if (size > static_cast<uint64_t>(end - offset)) {
      // Only the last top-level box (an mdat cut off by the end of a capture) may run past the
      // file; its contents are what the file holds.
      if (!topLevel) return kTavIndexDamaged;
      size = static_cast<uint64_t>(end - offset);
    }
    box->end = offset + static_cast<int64_t>(size);
    return kTavIndexOk;
  }

  template <typename Visit>
  uint32_t ForEachBox(int64_t at, int64_t end, bool topLevel, Visit visit) const {
    while (at <= end - 8) {
      Box box;
      uint32_t rc = BoxAt(at, end, topLevel, &box);
      if (rc != kTavIndexOk) return rc;
      rc = visit(box);
      if (rc != kTavIndexOk) return rc;
      at = box.end;
    }
    return kTavIndexOk;
  }

  // The child of type inside parent, or false.
  bool Child(const Box& parent, uint32_t type, Box* child, uint32_t* rc) const {
    bool found = false;
    *rc = ForEachBox(parent.payload, parent.end, false, [&](const Box& box) {
      if (!found && box.type == type) {
        *child = box;
        found = true;
      }
      return kTavIndexOk;
    });
    return *rc == kTavIndexOk && found;
  }

  uint32_t ReadTrack(const Box& trak) {
    uint32_t rc = kTavIndexOk;
    Box mdia, hdlr, minf, stbl, stsd;
    if (!Child(trak, Type("mdia"), &mdia, &rc) || !Child(mdia, Type("hdlr"), &hdlr, &rc)) {
      return rc;
    }
    uint8_t handler[12];
    if (hdlr.end - hdlr.payload < 12) return kTavIndexDamaged;
    rc = file_.Read(hdlr.payload, handler, 12);
    if (rc != kTavIndexOk) return rc;
    const uint32_t kind = Be32(handler + 8);
    if (kind == Type("soun")) ++index_->pcmStreams;
    if (kind != Type("vide") || haveTrack_) return kTavIndexOk;
    if (!Child(mdia, Type("minf"), &minf, &rc) || !Child(minf, Type("stbl"), &stbl, &rc) ||
        !Child(stbl, Type("stsd"), &stsd, &rc)) {
      return rc;
    }
    // stsd: version and flags, an entry count, then the entries (size, format, ...).
    uint8_t entry[16];
    if (stsd.end - stsd.payload < 16) return kTavIndexDamaged;
    rc = file_.Read(stsd.payload, entry, 16);
    if (rc != kTavIndexOk) return rc;
    if (Be32(entry + 4) == 0 || !IsDvSampleEntry(Be32(entry + 12))) return kTavIndexOk;
    SampleTable table;
    if (!Child(stbl, Type("stsz"), &table.stsz, &rc) ||
        !Child(stbl, Type("stsc"), &table.stsc, &rc)) {
      return rc != kTavIndexOk ? rc : kTavIndexDamaged;
    }
    if (!Child(stbl, Type("stco"), &table.chunkOffsets, &rc)) {
      if (rc != kTavIndexOk) return rc;
      if (!Child(stbl, Type("co64"), &table.chunkOffsets, &rc)) {
        return rc != kTavIndexOk ? rc : kTavIndexDamaged;
      }
      table.wideOffsets = true;
    }
    table_ = table;
    haveTrack_ = true;
    return kTavIndexOk;
  }

  // A full box's count (after version and flags at payload), checked against what the box
  // can hold of entries of entryBytes after skip bytes more.
  uint32_t CountOf(const Box& box, uint32_t skip, uint32_t entryBytes, uint32_t* count) const {
    uint8_t bytes[12];
    if (box.end - box.payload < 8 + skip) return kTavIndexDamaged;
    const uint32_t rc = file_.Read(box.payload, bytes, 8 + skip);
    if (rc != kTavIndexOk) return rc;
    *count = Be32(bytes + 4 + skip);
    const int64_t room = box.end - box.payload - 8 - skip;
    if (entryBytes != 0 &&
        static_cast<uint64_t>(*count) * entryBytes > static_cast<uint64_t>(room)) {
      return kTavIndexDamaged;
    }
    return kTavIndexOk;
  }

  // The stsc runs (first chunk, samples per chunk) in order: the first begins at chunk 1,
  // each later one after the one before.
  class ChunkRuns {
   public:
    ChunkRuns(const ByteReader& file, const Box& stsc, uint32_t runs)
        : entries_(file, stsc.payload + 8, runs, 12), left_(runs) {}

    // Loads the first run; it must begin at chunk 1.
    uint32_t Start() {
      const uint32_t rc = LoadNext();
      return rc != kTavIndexOk ? rc : nextFirst_ == 1 ? kTavIndexOk : kTavIndexDamaged;
    }
    // Samples in chunk (counted from 1, asked for in order).
    uint32_t SamplesIn(uint32_t chunk, uint32_t* samples) {
      if (nextFirst_ != 0 && chunk == nextFirst_) {
        perChunk_ = nextPerChunk_;
        const uint32_t rc = LoadNext();
        if (rc != kTavIndexOk) return rc;
      }
      *samples = perChunk_;
      return kTavIndexOk;
    }

   private:
    uint32_t LoadNext() {
      const uint32_t previous = nextFirst_;
      nextFirst_ = 0;
      if (left_ == 0) return kTavIndexOk;
      uint32_t rc = kTavIndexOk;
      const uint8_t* e = entries_.Next(&rc);
      if (e == nullptr) return rc != kTavIndexOk ? rc : kTavIndexDamaged;
      --left_;
      nextFirst_ = Be32(e);
      nextPerChunk_ = Be32(e + 4);
      return nextFirst_ > previous ? kTavIndexOk : kTavIndexDamaged;
    }

    TableCursor entries_;
    uint32_t left_;
    uint32_t perChunk_ = 0;
    uint32_t nextFirst_ = 0;  // 0: no run after the one in force
    uint32_t nextPerChunk_ = 0;
  };

  // The sizes of the samples, one common size or a table of them.
  struct SampleSizes {
    uint32_t common = 0;  // 0: each sample's size is in the table
    uint32_t count = 0;
  };

  uint32_t ReadSampleSizes(SampleSizes* sizes) const {
    // stsz: version and flags, a common size, the sample count, then the table.
    uint8_t head[12];
    const int64_t room = table_.stsz.end - table_.stsz.payload - 12;
    if (room < 0) return kTavIndexDamaged;
    const uint32_t rc = file_.Read(table_.stsz.payload, head, 12);
    if (rc != kTavIndexOk) return rc;
    sizes->common = Be32(head + 4);
    sizes->count = Be32(head + 8);
    if (sizes->common == 0 &&
        static_cast<uint64_t>(sizes->count) * 4 > static_cast<uint64_t>(room)) {
      return kTavIndexDamaged;
    }
    return kTavIndexOk;
  }

  // The next samples of one chunk, from offset on.
  uint32_t PlaceChunk(int64_t offset, uint32_t inChunk, const SampleSizes& sizes,
                      TableCursor* table, uint32_t* placed) {
    uint32_t rc = kTavIndexOk;
    for (uint32_t s = 0; s < inChunk && *placed < sizes.count; ++s, ++*placed) {
      uint32_t size = sizes.common;
      if (size == 0) {
        const uint8_t* e = table->Next(&rc);
        if (e == nullptr) return rc != kTavIndexOk ? rc : kTavIndexDamaged;
        size = Be32(e);
      }
      if (!file_.Holds(offset, size) || !index_->Append(offset, size)) return kTavIndexDamaged;
      offset += size;
    }
    return kTavIndexOk;
  }

  uint32_t PlaceSamples() {
    SampleSizes sizes;
    uint32_t rc = ReadSampleSizes(&sizes);
    uint32_t chunks = 0;
    uint32_t runs = 0;
    const uint32_t offsetBytes = table_.wideOffsets ? 8 : 4;
    if (rc == kTavIndexOk) rc = CountOf(table_.chunkOffsets, 0, offsetBytes, &chunks);
    if (rc == kTavIndexOk) rc = CountOf(table_.stsc, 0, 12, &runs);
    if (rc != kTavIndexOk) return rc;
    if (runs == 0) return sizes.count == 0 ? kTavIndexOk : kTavIndexDamaged;

    TableCursor table(file_, table_.stsz.payload + 12, sizes.common == 0 ? sizes.count : 0, 4);
    TableCursor offsets(file_, table_.chunkOffsets.payload + 8, chunks, offsetBytes);
    ChunkRuns chunkRuns(file_, table_.stsc, runs);
    rc = chunkRuns.Start();
    uint32_t placed = 0;
    for (uint32_t chunk = 1; rc == kTavIndexOk && chunk <= chunks && placed < sizes.count;
         ++chunk) {
      uint32_t inChunk = 0;
      rc = chunkRuns.SamplesIn(chunk, &inChunk);
      if (rc != kTavIndexOk) break;
      const uint8_t* o = offsets.Next(&rc);
      if (o == nullptr) return rc != kTavIndexOk ? rc : kTavIndexDamaged;
      const uint64_t at = table_.wideOffsets ? Be64(o) : Be32(o);
      if (at > static_cast<uint64_t>(file_.Size())) return kTavIndexDamaged;
      rc = PlaceChunk(static_cast<int64_t>(at), inChunk, sizes, &table, &placed);
    }
    if (rc != kTavIndexOk) return rc;
    // Tables that do not agree on the number of samples are no track to trust.
    return placed == sizes.count ? kTavIndexOk : kTavIndexDamaged;
  }

  const ByteReader& file_;
  CTavFrameIndex* index_;
  bool haveTrack_ = false;
  SampleTable table_;
};

}  // namespace

uint32_t IndexQuickTime(const ByteReader& file, CTavFrameIndex* index) {
  return QuickTimeParser(file, index).Run();
}

}  // namespace tavcontainer
