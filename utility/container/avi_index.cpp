// AVI (RIFF): type 1 (one interleaved 'iavs' stream) and type 2 ('vids' DV beside audio), with
// the OpenDML extension (RIFF-AVIX after the first RIFF, 'indx' super indexes pointing to
// 'ix##' standard indexes) for files past 1 and 4 GB. The DV stream's frames come from its
// OpenDML index, else from idx1, else from a walk of the movi lists.
#include <cstring>
#include <vector>

#include "utility/container/byte_reader.h"

namespace tavcontainer {
namespace {

constexpr uint32_t kRiff = FourCc("RIFF");
constexpr uint32_t kList = FourCc("LIST");
constexpr uint32_t kAvi = FourCc("AVI ");
constexpr uint32_t kAvix = FourCc("AVIX");
constexpr uint32_t kHdrl = FourCc("hdrl");
constexpr uint32_t kStrl = FourCc("strl");
constexpr uint32_t kStrh = FourCc("strh");
constexpr uint32_t kStrf = FourCc("strf");
constexpr uint32_t kIndx = FourCc("indx");
constexpr uint32_t kMovi = FourCc("movi");
constexpr uint32_t kRec = FourCc("rec ");
constexpr uint32_t kIdx1 = FourCc("idx1");
constexpr uint32_t kIavs = FourCc("iavs");
constexpr uint32_t kVids = FourCc("vids");
constexpr uint32_t kAuds = FourCc("auds");

// Entries read at a time from an index, whatever count the index claims.
constexpr uint32_t kEntryBlock = 4096;
// Lists inside lists deeper than this are no AVI the DV tools write.
constexpr int kMaxDepth = 4;

bool IsDvCodec(uint32_t code) {
  switch (LowerFourCc(code)) {
    case FourCc("dvsd"):
    case FourCc("dv25"):
    case FourCc("dvsl"):
    case FourCc("dvhd"):
    case FourCc("dv50"):
    case FourCc("dvh1"):
    case FourCc("dvcs"):
    case FourCc("cdvc"):
    case FourCc("cdvh"):
    case FourCc("cdv5"):
      return true;
    default:
      return false;
  }
}

struct Chunk {
  int64_t offset = 0;  // of its 8-byte header
  uint32_t id = 0;
  uint32_t size = 0;  // of its data
  int64_t Data() const { return offset + 8; }
  int64_t End() const { return offset + 8 + size + (size & 1); }
};

class AviParser {
 public:
  AviParser(const ByteReader& file, CTavFrameIndex* index) : file_(file), index_(index) {}

  uint32_t Run() {
    index_->container = TavContainerKind::kAvi;
    uint32_t rc = ReadRiffs();
    if (rc != kTavIndexOk) return rc;
    if (stream_ < 0) return kTavIndexNoDv;
    if (superIndex_.size != 0) {
      index_->kind = TavIndexKind::kOpenDml;
      rc = ReadSuperIndex();
      // A damaged audio index is no reason to refuse the DV: its bytes are then not known.
      if (rc == kTavIndexOk && CountPcmByItsIndex() != kTavIndexOk) index_->pcm.bytes = -1;
    } else if (idx1_.size != 0 && movis_.size() == 1) {
      index_->kind = TavIndexKind::kAviIdx1;
      rc = ReadIdx1();
    } else {
      index_->kind = TavIndexKind::kAviScan;
      rc = WalkMovis();
    }
    if (rc != kTavIndexOk) return rc;
    return index_->AppendedFrames() == 0 ? kTavIndexNoDv : kTavIndexOk;
  }

 private:
  // The chunk header at offset, inside [offset, end); its data may run past end only for the
  // outermost RIFF of a cut-off file, which the caller clamps.
  uint32_t ChunkAt(int64_t offset, int64_t end, Chunk* chunk) const {
    uint8_t header[8];
    if (offset > end - 8) return kTavIndexDamaged;
    const uint32_t rc = file_.Read(offset, header, 8);
    if (rc != kTavIndexOk) return rc;
    chunk->offset = offset;
    chunk->id = Le32(header);
    chunk->size = Le32(header + 4);
    return kTavIndexOk;
  }

  // Where a chunk inside [.., end) ends. One that runs past its parent is damage, unless the
  // parent runs to the end of the file: a capture cut off there keeps what it holds.
  // The chunk at `at` inside a list ending at `end`, and where it ends there: one running past
  // its list is damage, unless the list itself is cut off by the end of the file.
  uint32_t FittedChunkAt(int64_t at, int64_t end, Chunk* chunk, int64_t* chunkEnd) const {
    const uint32_t rc = ChunkAt(at, end, chunk);
    if (rc != kTavIndexOk) return rc;
    const int64_t unpadded = chunk->offset + 8 + static_cast<int64_t>(chunk->size);
    if (unpadded > end && end < file_.Size()) return kTavIndexDamaged;
    *chunkEnd = chunk->End() < end ? chunk->End() : end;
    return kTavIndexOk;
  }

  uint32_t ReadFourCc(int64_t offset, uint32_t* code) const {
    uint8_t bytes[4];
    const uint32_t rc = file_.Read(offset, bytes, 4);
    if (rc == kTavIndexOk) *code = Le32(bytes);
    return rc;
  }

  // The first RIFF-AVI and the RIFF-AVIX that follow it. A capture cut off mid-file keeps
  // what lies inside the file.
  uint32_t ReadRiffs() {
    int64_t at = 0;
    bool first = true;
    while (at <= file_.Size() - 12) {
      Chunk riff;
      uint32_t rc = ChunkAt(at, file_.Size(), &riff);
      if (rc != kTavIndexOk) return rc;
      uint32_t form = 0;
      rc = ReadFourCc(riff.Data(), &form);
      if (rc != kTavIndexOk) return rc;
      if (riff.id != kRiff || form != (first ? kAvi : kAvix) || riff.size < 4) {
        if (first) return kTavIndexDamaged;
        break;  // whatever follows the RIFFs is not ours
      }
      const int64_t end = riff.End() < file_.Size() ? riff.End() : file_.Size();
      rc = ReadRiffBody(riff.Data() + 4, end, first);
      if (rc != kTavIndexOk) return rc;
      first = false;
      at = riff.End();
    }
    return kTavIndexOk;
  }

  uint32_t ReadRiffBody(int64_t at, int64_t end, bool first) {
    while (at <= end - 8) {
      Chunk chunk;
      int64_t chunkEnd = 0;
      uint32_t rc = FittedChunkAt(at, end, &chunk, &chunkEnd);
      if (rc != kTavIndexOk) return rc;
      if (chunk.id == kList && chunk.size >= 4) {
        uint32_t type = 0;
        rc = ReadFourCc(chunk.Data(), &type);
        if (rc != kTavIndexOk) return rc;
        const int64_t listEnd = chunkEnd;
        if (type == kHdrl && first) {
          rc = ReadHeaderList(chunk.Data() + 4, listEnd);
          if (rc != kTavIndexOk) return rc;
        } else if (type == kMovi) {
          movis_.push_back(
              Chunk{chunk.offset, chunk.id, static_cast<uint32_t>(listEnd - chunk.Data())});
        }
      } else if (chunk.id == kIdx1 && first) {
        idx1_ = chunk;
      }
      at = chunkEnd;
    }
    return kTavIndexOk;
  }

  uint32_t ReadHeaderList(int64_t at, int64_t end) {
    int streamNumber = 0;
    while (at <= end - 8) {
      Chunk chunk;
      int64_t chunkEnd = 0;
      uint32_t rc = FittedChunkAt(at, end, &chunk, &chunkEnd);
      if (rc != kTavIndexOk) return rc;
      if (chunk.id == kList && chunk.size >= 4) {
        uint32_t type = 0;
        rc = ReadFourCc(chunk.Data(), &type);
        if (rc != kTavIndexOk) return rc;
        if (type == kStrl) {
          rc = ReadStreamList(chunk.Data() + 4, chunkEnd, streamNumber);
          if (rc != kTavIndexOk) return rc;
          ++streamNumber;
        }
      }
      at = chunkEnd;
    }
    return kTavIndexOk;
  }

  // What a stream list says of its stream.
  struct StreamHeader {
    uint32_t type = 0;
    uint32_t handler = 0;
    uint32_t compression = 0;  // a video stream's biCompression
    uint8_t format[16] = {};   // an audio stream's WAVEFORMATEX, its first 16 bytes
    Chunk indx;
  };

  uint32_t ReadStreamChunk(const Chunk& chunk, StreamHeader* stream) const {
    if (!file_.Holds(chunk.Data(), chunk.size)) return kTavIndexDamaged;
    uint8_t bytes[20];
    uint32_t rc = kTavIndexOk;
    if (chunk.id == kStrh && chunk.size >= 8) {
      rc = file_.Read(chunk.Data(), bytes, 8);
      stream->type = Le32(bytes);
      stream->handler = Le32(bytes + 4);
    } else if (chunk.id == kStrf && chunk.size >= 20) {
      rc = file_.Read(chunk.Data(), bytes, 20);
      stream->compression = Le32(bytes + 16);  // biCompression of the BITMAPINFOHEADER
      std::memcpy(stream->format, bytes, sizeof stream->format);
    } else if (chunk.id == kStrf && chunk.size >= 16) {
      rc = file_.Read(chunk.Data(), stream->format, 16);
    } else if (chunk.id == kIndx) {
      stream->indx = chunk;
    }
    return rc;
  }

  uint32_t ReadStreamList(int64_t at, int64_t end, int number) {
    StreamHeader stream;
    while (at <= end - 8) {
      Chunk chunk;
      int64_t chunkEnd = 0;
      uint32_t rc = FittedChunkAt(at, end, &chunk, &chunkEnd);
      if (rc == kTavIndexOk) rc = ReadStreamChunk(chunk, &stream);
      if (rc != kTavIndexOk) return rc;
      at = chunkEnd;
    }
    if (stream.type == kAuds) {
      ++index_->pcmStreams;
      // The first PCM track: WAVEFORMATEX wFormatTag 1, nChannels, nSamplesPerSec, then at 14
      // wBitsPerSample; its bytes are counted with the frames.
      if (audioStream_ < 0 && Le16(stream.format) == 1) {
        audioStream_ = number;
        audioIndex_ = stream.indx;
        index_->pcm.channels = Le16(stream.format + 2);
        index_->pcm.sampleRate = Le32(stream.format + 4);
        index_->pcm.bits = Le16(stream.format + 14);
      }
    }
    if (stream_ >= 0) return kTavIndexOk;
    const bool type1 = stream.type == kIavs;
    if (type1 ||
        (stream.type == kVids && (IsDvCodec(stream.handler) || IsDvCodec(stream.compression)))) {
      stream_ = number;
      index_->aviType = type1 ? 1 : 2;
      superIndex_ = stream.indx;
    }
    return kTavIndexOk;
  }

  // A chunk of stream number: "nn" and two more characters ("ixnn" indexes never match).
  static bool IsChunkOf(int number, uint32_t id) {
    if (number < 0) return false;
    const char tens = static_cast<char>('0' + number / 10);
    const char units = static_cast<char>('0' + number % 10);
    return static_cast<char>(id & 0xFF) == tens && static_cast<char>((id >> 8) & 0xFF) == units;
  }
  bool IsStreamChunk(uint32_t id) const { return IsChunkOf(stream_, id); }

  // The PCM track's bytes, by the index the frames were found by.
  void CountPcm(uint32_t size) { index_->pcm.bytes += size; }
  uint32_t CountPcmByItsIndex() {
    if (audioStream_ < 0 || audioIndex_.size == 0) return kTavIndexOk;
    return ReadSuperIndexOf(audioIndex_, [&](int64_t, uint32_t size) {
      CountPcm(size);
      return kTavIndexOk;
    });
  }

  uint32_t AddFrame(int64_t offset, uint32_t size) {
    if (size == 0) return kTavIndexOk;  // a dropped frame the capture left empty
    if (!file_.Holds(offset, size) || !index_->Append(offset, size)) return kTavIndexDamaged;
    return kTavIndexOk;
  }

  // Standard index header: wLongsPerEntry, bIndexSubType, bIndexType, nEntriesInUse,
  // dwChunkId, then (super) 12 reserved bytes or (standard) qwBaseOffset and 4 reserved.
  struct IndexHeader {
    uint16_t longsPerEntry;
    uint8_t indexType;
    uint32_t entries;
    uint64_t baseOffset;
  };
  uint32_t ReadIndexHeader(const Chunk& chunk, IndexHeader* header) const {
    uint8_t bytes[24];
    if (chunk.size < 24 || !file_.Holds(chunk.Data(), chunk.size)) return kTavIndexDamaged;
    const uint32_t rc = file_.Read(chunk.Data(), bytes, 24);
    if (rc != kTavIndexOk) return rc;
    header->longsPerEntry = Le16(bytes);
    header->indexType = bytes[3];
    header->entries = Le32(bytes + 4);
    header->baseOffset = Le64(bytes + 12);
    const uint64_t entryBytes = static_cast<uint64_t>(header->longsPerEntry) * 4u;
    if (entryBytes == 0 || header->entries > (chunk.size - 24) / entryBytes) {
      return kTavIndexDamaged;
    }
    return kTavIndexOk;
  }

  // Calls visit(entry bytes) for each of count entries of entryBytes from first, a block at a
  // time.
  template <typename Visit>
  uint32_t ForEachEntry(int64_t first, uint32_t count, uint32_t entryBytes, Visit visit) const {
    std::vector<uint8_t> block(static_cast<size_t>(kEntryBlock) * entryBytes);
    for (uint32_t done = 0; done < count;) {
      const uint32_t n = count - done < kEntryBlock ? count - done : kEntryBlock;
      const uint32_t rc =
          file_.Read(first + static_cast<int64_t>(done) * entryBytes, block.data(), n * entryBytes);
      if (rc != kTavIndexOk) return rc;
      for (uint32_t i = 0; i < n; ++i) {
        const uint32_t v = visit(block.data() + static_cast<size_t>(i) * entryBytes);
        if (v != kTavIndexOk) return v;
      }
      done += n;
    }
    return kTavIndexOk;
  }

  // Calls chunk(offset of its data, size) for each entry of a standard index.
  template <typename Visit>
  uint32_t ReadStandardIndex(const Chunk& chunk, const IndexHeader& header, Visit visit) {
    if (header.indexType != 1 || header.longsPerEntry != 2 ||
        header.baseOffset > static_cast<uint64_t>(file_.Size())) {
      return kTavIndexDamaged;
    }
    const auto base = static_cast<int64_t>(header.baseOffset);
    return ForEachEntry(chunk.Data() + 24, header.entries, 8, [&](const uint8_t* e) {
      return visit(base + Le32(e), Le32(e + 4) & 0x7FFFFFFFu);  // the top bit: not a key
    });
  }

  uint32_t ReadSuperIndex() {
    return ReadSuperIndexOf(superIndex_,
                            [&](int64_t offset, uint32_t size) { return AddFrame(offset, size); });
  }

  // The chunks a super index (or an index of chunks in its place) lists.
  template <typename Visit>
  uint32_t ReadSuperIndexOf(const Chunk& indx, Visit visit) {
    IndexHeader header;
    uint32_t rc = ReadIndexHeader(indx, &header);
    if (rc != kTavIndexOk) return rc;
    if (header.indexType == 1) return ReadStandardIndex(indx, header, visit);
    if (header.indexType != 0 || header.longsPerEntry != 4) return kTavIndexDamaged;
    return ForEachEntry(indx.Data() + 24, header.entries, 16, [&](const uint8_t* e) {
      const uint64_t offset = Le64(e);
      if (offset > static_cast<uint64_t>(file_.Size())) return kTavIndexDamaged;
      Chunk ix;
      uint32_t r = ChunkAt(static_cast<int64_t>(offset), file_.Size(), &ix);
      if (r != kTavIndexOk) return r;
      IndexHeader standard;
      r = ReadIndexHeader(ix, &standard);
      if (r != kTavIndexOk) return r;
      return ReadStandardIndex(ix, standard, visit);
    });
  }

  // idx1 offsets count from the 'movi' code of the first movi list, or, in some writers', from
  // the start of the file: the first entry of the stream tells which.
  uint32_t ReadIdx1() {
    if (!file_.Holds(idx1_.Data(), idx1_.size)) return kTavIndexDamaged;
    const int64_t moviCode = movis_[0].Data();
    int64_t base = -1;
    return ForEachEntry(idx1_.Data(), idx1_.size / 16u, 16, [&](const uint8_t* e) {
      const uint32_t id = Le32(e);
      if (IsChunkOf(audioStream_, id)) CountPcm(Le32(e + 12));
      if (!IsStreamChunk(id)) return kTavIndexOk;
      const uint32_t offset = Le32(e + 8);
      const uint32_t size = Le32(e + 12);
      if (base < 0) {
        base = ChunkIdAt(moviCode + offset) == id ? moviCode : ChunkIdAt(offset) == id ? 0 : -1;
        if (base < 0) return kTavIndexDamaged;
      }
      return AddFrame(base + offset + 8, size);
    });
  }

  uint32_t ChunkIdAt(int64_t offset) const {
    uint32_t id = 0;
    return ReadFourCc(offset, &id) == kTavIndexOk ? id : 0;
  }

  uint32_t WalkMovis() {
    for (const Chunk& movi : movis_) {
      const uint32_t rc = WalkList(movi.Data() + 4, movi.Data() + movi.size, 0);
      if (rc != kTavIndexOk) return rc;
    }
    return kTavIndexOk;
  }

  uint32_t WalkList(int64_t at, int64_t end, int depth) {
    while (at <= end - 8) {
      Chunk chunk;
      int64_t chunkEnd = 0;
      uint32_t rc = FittedChunkAt(at, end, &chunk, &chunkEnd);
      if (rc != kTavIndexOk) return rc;
      bool cutOff = false;
      rc = WalkChunk(chunk, chunkEnd, depth, &cutOff);
      if (rc != kTavIndexOk || cutOff) return rc;
      at = chunkEnd;
    }
    return kTavIndexOk;
  }

  // One chunk of a movi list: a 'rec ' list walked, a PCM chunk counted, a DV frame added.
  // *cutOff: a frame cut off by the end of a capture, where the walk ends.
  uint32_t WalkChunk(const Chunk& chunk, int64_t chunkEnd, int depth, bool* cutOff) {
    if (chunk.id == kList && chunk.size >= 4 && depth < kMaxDepth) {
      uint32_t type = 0;
      const uint32_t rc = ReadFourCc(chunk.Data(), &type);
      if (rc != kTavIndexOk || type != kRec) return rc;
      return WalkList(chunk.Data() + 4, chunkEnd, depth + 1);
    }
    if (IsChunkOf(audioStream_, chunk.id)) {
      CountPcm(chunk.size);
    } else if (IsStreamChunk(chunk.id)) {
      *cutOff = !file_.Holds(chunk.Data(), chunk.size);
      if (!*cutOff) return AddFrame(chunk.Data(), chunk.size);
    }
    return kTavIndexOk;
  }

  const ByteReader& file_;
  CTavFrameIndex* index_;
  int stream_ = -1;  // the DV stream's number
  Chunk superIndex_;
  int audioStream_ = -1;  // the first PCM track's number
  Chunk audioIndex_;
  Chunk idx1_;
  std::vector<Chunk> movis_;  // size: of the list's data, clamped to the file
};

}  // namespace

uint32_t IndexAvi(const ByteReader& file, CTavFrameIndex* index) {
  return AviParser(file, index).Run();
}

}  // namespace tavcontainer
