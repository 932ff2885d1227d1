// RIFF chunks written in place, their sizes filled in once their contents are known.
#include "tests/support/avi_writer.h"

#include <cstdio>
#include <cstring>

namespace aviwriter {
namespace {

class RiffFile {
 public:
  explicit RiffFile(const std::string& path) : file_(std::fopen(path.c_str(), "wb")) {}
  ~RiffFile() {
    if (file_ != nullptr) std::fclose(file_);
  }
  bool Ok() const { return file_ != nullptr && ok_; }
  bool Close() {
    const bool closed = file_ != nullptr && std::fclose(file_) == 0;
    file_ = nullptr;
    return closed && ok_;
  }

  int64_t Tell() { return static_cast<int64_t>(ftello(file_)); }
  void Bytes(const void* data, size_t size) {
    ok_ = ok_ && std::fwrite(data, 1, size, file_) == size;
  }
  void Code(const char* fourCc) { Bytes(fourCc, 4); }
  void U16(uint16_t v) {
    const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    Bytes(b, 2);
  }
  void U32(uint32_t v) {
    const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                          static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
    Bytes(b, 4);
  }
  void U64(uint64_t v) {
    U32(static_cast<uint32_t>(v));
    U32(static_cast<uint32_t>(v >> 32));
  }
  // bIndexSubType 0 and bIndexType: 0 for an index of indexes, 1 for an index of chunks.
  void U8Type(uint8_t type) {
    const uint8_t b[2] = {0, type};
    Bytes(b, 2);
  }
  void U8Pair() { U8Type(0); }
  void Zeros(size_t n) {
    static const uint8_t zero[256] = {};
    while (n > 0) {
      const size_t k = n < sizeof zero ? n : sizeof zero;
      Bytes(zero, k);
      n -= k;
    }
  }
  // A chunk header whose size is filled in by End; its offset.
  int64_t Begin(const char* id) {
    const int64_t at = Tell();
    Code(id);
    U32(0);
    return at;
  }
  int64_t BeginList(const char* kind, const char* type) {
    const int64_t at = Begin(kind);
    Code(type);
    return at;
  }
  void End(int64_t chunk) {
    const int64_t end = Tell();
    const int64_t size = end - chunk - 8;
    if (size & 1) Zeros(1);
    At(chunk + 4, [&] { U32(static_cast<uint32_t>(size)); });
  }
  // Writes at offset, then comes back to the end.
  template <typename Write>
  void At(int64_t offset, Write write) {
    const int64_t back = Tell();
    ok_ = ok_ && fseeko(file_, static_cast<off_t>(offset), SEEK_SET) == 0;
    write();
    ok_ = ok_ && fseeko(file_, static_cast<off_t>(back), SEEK_SET) == 0;
  }
  // A JUNK chunk of size bytes whose contents are a hole.
  void Hole(int64_t size) {
    Code("JUNK");
    U32(static_cast<uint32_t>(size));
    ok_ = ok_ && fseeko(file_, static_cast<off_t>(size), SEEK_CUR) == 0;
  }

 private:
  std::FILE* file_;
  bool ok_ = true;
};

struct Placed {
  int64_t header;  // the chunk's header
  uint32_t size;
};

// The header list (the main header, the stream's header and format, and the super index
// with its entries left zero); returns where the super index's entries begin (0: none).
int64_t WriteHeaders(RiffFile& f, uint32_t frameCount, uint32_t frameSize, int riffs,
                     const Layout& layout) {
  const bool is625 = frameSize % 144000 == 0;
  const int64_t hdrl = f.BeginList("LIST", "hdrl");
  const int64_t avih = f.Begin("avih");
  f.U32(is625 ? 40000 : 33367);  // microseconds per frame
  f.U32(frameSize * (is625 ? 25 : 30));
  f.U32(0);
  f.U32(0x10);  // AVIF_HASINDEX
  f.U32(frameCount);
  f.U32(0);
  f.U32(1);
  f.U32(frameSize);
  f.U32(720);
  f.U32(is625 ? 576 : 480);
  f.Zeros(16);
  f.End(avih);
  const int64_t strl = f.BeginList("LIST", "strl");
  const int64_t strh = f.Begin("strh");
  f.Code(layout.type1 ? "iavs" : "vids");
  f.Code("dvsd");
  f.Zeros(12);
  f.U32(is625 ? 1 : 1001);
  f.U32(is625 ? 25 : 30000);
  f.U32(0);
  f.U32(frameCount);
  f.U32(frameSize);
  f.Zeros(12);
  f.End(strh);
  const int64_t strf = f.Begin("strf");
  if (layout.type1) {
    f.Zeros(32);  // DVINFO: the AAUX and VAUX packs, left empty
  } else {
    f.U32(40);
    f.U32(720);
    f.U32(is625 ? 576 : 480);
    f.U16(1);
    f.U16(24);
    f.Code("dvsd");
    f.U32(frameSize);
    f.Zeros(16);
  }
  f.End(strf);
  int64_t superEntries = 0;
  if (layout.superIndex) {
    const int64_t indx = f.Begin("indx");
    f.U16(4);
    f.U8Pair();
    f.U32(static_cast<uint32_t>(riffs));
    f.Code("00dc");
    f.Zeros(12);
    superEntries = f.Tell();
    f.Zeros(static_cast<size_t>(riffs) * 16);
    f.End(indx);
  }
  f.End(strl);
  f.End(hdrl);
  return superEntries;
}

// The standard index of RIFF r's chunks (offsets from its movi list), and its entry in the
// super index.
void WriteStandardIndex(RiffFile& f, const std::vector<Placed>& here, int64_t movi,
                        int64_t superEntries, int r) {
  const int64_t ix = f.Begin("ix00");
  f.U16(2);
  f.U8Type(1);
  f.U32(static_cast<uint32_t>(here.size()));
  f.Code("00dc");
  f.U64(static_cast<uint64_t>(movi));
  f.U32(0);
  for (const Placed& p : here) {
    f.U32(static_cast<uint32_t>(p.header + 8 - movi));
    f.U32(p.size);
  }
  f.End(ix);
  const int64_t ixSize = f.Tell() - ix;
  f.At(superEntries + r * 16, [&] {
    f.U64(static_cast<uint64_t>(ix));
    f.U32(static_cast<uint32_t>(ixSize));
    f.U32(static_cast<uint32_t>(here.size()));
  });
}

// The old index of the first RIFF's chunks, offsets from its movi list's type.
void WriteIdx1(RiffFile& f, const std::vector<Placed>& placed, int64_t firstMovi) {
  const int64_t idx1 = f.Begin("idx1");
  for (const Placed& p : placed) {
    f.Code("00dc");
    f.U32(0x10);  // AVIIF_KEYFRAME
    f.U32(static_cast<uint32_t>(p.header - (firstMovi + 8)));
    f.U32(p.size);
  }
  f.End(idx1);
}

}  // namespace

bool Write(const std::string& path, const std::vector<std::vector<uint8_t>>& frames,
           const Layout& layout) {
  RiffFile f(path);
  if (!f.Ok() || frames.empty()) return false;
  const uint32_t frameSize = static_cast<uint32_t>(frames[0].size());
  const int riffs =
      static_cast<int>((frames.size() + layout.framesPerRiff - 1) / layout.framesPerRiff);

  const int64_t riff = f.BeginList("RIFF", "AVI ");
  const int64_t superEntries =
      WriteHeaders(f, static_cast<uint32_t>(frames.size()), frameSize, riffs, layout);

  size_t next = 0;
  for (int r = 0; r < riffs; ++r) {
    const int64_t outer = r == 0 ? riff : f.BeginList("RIFF", "AVIX");
    const int64_t movi = f.BeginList("LIST", "movi");
    std::vector<Placed> here;
    for (int k = 0; k < layout.framesPerRiff && next < frames.size(); ++k, ++next) {
      if (layout.gapBytes > 0) f.Hole(layout.gapBytes);
      const int64_t chunk = f.Begin("00dc");
      f.Bytes(frames[next].data(), frames[next].size());
      f.End(chunk);
      here.push_back({chunk, static_cast<uint32_t>(frames[next].size())});
    }
    if (layout.superIndex) WriteStandardIndex(f, here, movi, superEntries, r);
    f.End(movi);
    if (r == 0 && layout.idx1) WriteIdx1(f, here, movi);
    f.End(outer);
  }
  return f.Close();
}

}  // namespace aviwriter
