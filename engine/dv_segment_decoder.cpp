// Video segment decoding: block headers, variable-length codes and the three passes.
#include "engine/dv_segment_decoder.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/dv_dif.h"
#include "engine/dv_hd_tables.h"
#include "engine/dv_word.h"

namespace dvvideo {
namespace {

constexpr uint32_t kSegmentBytes = kMacroblocksPerSegment * kCompressedMacroblockSize;
constexpr uint32_t kPadding = 8;      // zero bytes after every bit buffer: look-ahead reads
constexpr uint32_t kHeadroom = 16;    // bits before a pool, room for a block's pending bits
constexpr uint32_t kHeaderBits = 12;  // DC (9), mode (1), class (2)

// The block areas of a compressed macroblock and the dequantiser of each block: DV25 and
// 50 Mb/s (Y0..Y3 in 14 bytes each, Cr and Cb in 10; 8-8 or 2-4-8 DCT as the mode bit says) and
// 100 Mb/s (Y0..Y3, Cr0, Cr1 in 10 bytes each, Cb0 and Cb1 in 8; 8-8 DCT only).
struct Dv25Layout {
  static constexpr uint32_t kBlocks = kBlocksPerMacroblock;
  using Macroblock = DecodedMacroblock;
  static constexpr uint8_t kOffset[kBlocks] = {1, 15, 29, 43, 57, 67};
  static constexpr uint8_t kSize[kBlocks] = {14, 14, 14, 14, 10, 10};
  static DctMode Mode(uint32_t header) { return static_cast<DctMode>((header >> 2) & 1); }
  static const int32_t* Dequant(uint32_t /*block*/, DctMode mode, uint32_t blockClass,
                                uint32_t qno) {
    static const int32_t* const all = Dequantiser(kDct88, 0, 0);  // [mode][class][qno][64]
    return all + ((mode * 4 + blockClass) * 16 + qno) * 64;
  }
};

struct HdLayout {
  static constexpr uint32_t kBlocks = kHdBlocksPerMacroblock;
  using Macroblock = DecodedHdMacroblock;
  static constexpr uint8_t kOffset[kBlocks] = {1, 11, 21, 31, 41, 51, 61, 69};
  static constexpr uint8_t kSize[kBlocks] = {10, 10, 10, 10, 10, 10, 8, 8};
  static DctMode Mode(uint32_t /*header*/) { return kDct88; }
  // Looked up once: a call a block costs some forty a segment.
  static const int32_t* Dequant(uint32_t block, DctMode /*mode*/, uint32_t blockClass,
                                uint32_t qno) {
    static const int32_t* const all = DequantiserHd1080(false, 0, 0);  // [chroma][class][qno]
    return all + (((block >= 4 ? 1 : 0) * 4 + blockClass) * 16 + qno) * 64;
  }
};

struct Hd720Layout : HdLayout {
  static const int32_t* Dequant(uint32_t block, DctMode /*mode*/, uint32_t blockClass,
                                uint32_t qno) {
    static const int32_t* const all = DequantiserHd720(false, 0, 0);  // [chroma][class][qno]
    return all + (((block >= 4 ? 1 : 0) * 4 + blockClass) * 16 + qno) * 64;
  }
};

// Status of the compressed macroblock (high nibble of its first byte): values with the low
// bit set (0111, 1111) say the data has an error that the recorder did not conceal.
inline bool StatusSaysError(uint8_t sta) { return (sta & 1) != 0; }

inline uint32_t Peek16(const uint8_t* buffer, uint32_t bit) {
  const uint8_t* p = buffer + (bit >> 3);
  const uint32_t word = (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
                        (static_cast<uint32_t>(p[2]) << 8);
  return (word << (bit & 7)) >> 16;
}

inline void ClearCoefficients(int16_t* coefficients) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (int i = 0; i < 64; i += 8)
    _mm_store_si128(reinterpret_cast<__m128i*>(coefficients + i), zero);
#else
  std::memset(coefficients, 0, 64 * sizeof(int16_t));
#endif
}

// Bits appended one run after another into a buffer (most significant bit first), half a
// register-sized word at a time.
class BitWriter {
 public:
  static constexpr uint32_t kMaxBits = kWordBits / 2;

  explicit BitWriter(uint8_t* out) : out_(out) {}
  void Put(uint32_t value, uint32_t bits) {  // bits <= kMaxBits; fewer than kMaxBits held
    acc_ = (acc_ << bits) | (value & ((Word{1} << bits) - 1));
    count_ += bits;
    if (count_ >= kMaxBits) {
      count_ -= kMaxBits;
      StoreHalfWordBigEndian(out_, acc_ >> count_);
      out_ += kMaxBits / 8;
    }
  }
  // Copies bits from a buffer readable 8 bytes past them.
  void Copy(const uint8_t* source, uint32_t bit, uint32_t bits) {
    while (bits >= kMaxBits) {
      Put(static_cast<uint32_t>((LoadWordBigEndian(source + (bit >> 3)) << (bit & 7)) >> kMaxBits),
          kMaxBits);
      bit += kMaxBits;
      bits -= kMaxBits;
    }
    if (bits > 0) {
      Put(static_cast<uint32_t>((LoadWordBigEndian(source + (bit >> 3)) << (bit & 7)) >>
                                (kWordBits - bits)),
          bits);
    }
  }
  void Finish() {
    while (count_ >= 8) {
      count_ -= 8;
      *out_++ = static_cast<uint8_t>(acc_ >> count_);
    }
    if (count_ > 0) *out_++ = static_cast<uint8_t>(acc_ << (8 - count_));
    std::memset(out_, 0, kPadding);
  }

 private:
  uint8_t* out_;
  Word acc_ = 0;
  uint32_t count_ = 0;
};

// Writes bits (<= 16) at a bit position of a buffer readable and writable 4 bytes from that
// position's byte on, leaving its other bits as they are.
void WriteBitsAt(uint8_t* buffer, uint32_t bit, uint32_t value, uint32_t bits) {
  if (bits == 0) return;
  uint8_t* p = buffer + (bit >> 3);
  const uint32_t shift = 32 - (bit & 7) - bits;
  const uint32_t mask = ((1u << bits) - 1) << shift;
  uint32_t word;
  std::memcpy(&word, p, sizeof(word));
#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_BIG_ENDIAN__
  word = __builtin_bswap32(word);
#endif
  word = (word & ~mask) | ((value << shift) & mask);
#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_BIG_ENDIAN__
  word = __builtin_bswap32(word);
#endif
  std::memcpy(p, &word, sizeof(word));
}

enum class Outcome : uint8_t { kEnd, kOutOfBits, kDamaged };

struct BlockState {
  DecodedBlock* block;
  const int32_t* dequant;
  const uint8_t* scan;
  const VlcEntry* vlc;
  const VlcEntry* shortVlc;
  uint32_t next = 1;  // scan position of the next coefficient
  bool finished = false;
  uint32_t pendingBits = 0;  // the start of a code cut off at the end of the space read so far
  uint32_t pendingLength = 0;
  // Where its own area left it (pass 1): what a block that overflowed keeps when the
  // segment's free space is in doubt.
  bool overflowed = false;
  uint32_t ownNext = 1;
  bool ownAc = false;
};

// The code at the top of the 16 bits read when it is not in the short table: the escape
// 1111111 aaaaaaaa s (an amplitude after no zeros), or the full table's entry (length 0 where
// no code begins).
inline VlcEntry LongEntryOf(uint32_t bits, const VlcEntry* table) {
  if (bits >= 0xfe00) {
    const auto magnitude = static_cast<int16_t>((bits >> 1) & 0xff);
    return VlcEntry{16, 0, (bits & 1) != 0 ? static_cast<int16_t>(-magnitude) : magnitude};
  }
  return table[bits >> (16 - kVlcIndexBits)];
}

// A decoded amplitude times its dequantiser, rounded half away from zero (as for the
// magnitude with the sign put back after) and held to what a coefficient holds.
inline int16_t Dequantise(int16_t amplitude, int32_t dequant) {
  const int32_t product = amplitude * dequant;
  const int32_t value = (product + (1 << (kDequantShift - 1)) + (product >> 31)) >> kDequantShift;
  return static_cast<int16_t>(std::min(32767, std::max(-32767, value)));
}

// The bits of a buffer (8 readable bytes past those read) from a position on, the next 16 at a
// time. On 64-bit targets through a window of the buffer moved on a few bytes at a time, so
// that the next code costs one shift; a 32-bit window would move on every code or two, at a
// branch hard to predict, so there each code's bits are loaded from its byte afresh.
class BitCursor {
 public:
  // Reads [bit, end).
  BitCursor(const uint8_t* buffer, uint32_t bit, uint32_t end) : buffer_(buffer) {
    if constexpr (kWindowed) {
      byte_ = bit >> 3;
      used_ = bit & 7;
      window_ = LoadWordBigEndian(buffer_ + byte_) << used_;
      left_ = static_cast<int32_t>(end - bit);
    } else {
      used_ = bit;
      end_ = end;
    }
  }
  // Reads `prefixLength` (< 16) bits of `prefix`, then [bit, end) (bit >= 16): the window
  // starts with the prefix instead of the buffer holding it. It holds 64 - (bit & 7) bits, so
  // the bits it has used count from a byte at least that far back; it moves on only past the
  // prefix (at least 41 bits on), and from then on reads the buffer.
  static constexpr bool kTakesPrefix = kWordBits >= 64;
  BitCursor(const uint8_t* buffer, uint32_t bit, uint32_t end, uint32_t prefix,
            uint32_t prefixLength)
      : buffer_(buffer) {
    const uint32_t start = bit - prefixLength;
    used_ = (start & 7) + ((start & 7) < (bit & 7) ? 8 : 0);
    byte_ = (start - used_) >> 3;
    const Word rest = LoadWordBigEndian(buffer_ + (bit >> 3)) << (bit & 7);
    window_ = prefixLength == 0 ? rest
                                : (static_cast<Word>(prefix) << (kWordBits - prefixLength)) |
                                      (rest >> prefixLength);
    left_ = static_cast<int32_t>(end - start);
  }
  uint32_t Peek16() {
    if constexpr (kWindowed) {
      if (used_ > kWordBits - 16) {
        byte_ += used_ >> 3;
        used_ &= 7;
        window_ = LoadWordBigEndian(buffer_ + byte_) << used_;
      }
      return static_cast<uint32_t>(window_ >> (kWordBits - 16));
    } else {
      return static_cast<uint32_t>((LoadWordBigEndian(buffer_ + (used_ >> 3)) << (used_ & 7)) >>
                                   (kWordBits - 16));
    }
  }
  // Whether `bits` more bits lie before the end.
  bool Fits(uint32_t bits) const {
    if constexpr (kWindowed) {
      return static_cast<int32_t>(bits) <= left_;
    } else {
      return used_ + bits <= end_;
    }
  }
  void Skip(uint32_t bits) {
    used_ += bits;
    if constexpr (kWindowed) {
      window_ <<= bits;
      left_ -= static_cast<int32_t>(bits);
    }
  }
  uint32_t Position() const { return byte_ * 8 + used_; }

 private:
  // On 32-bit targets the bits left would take one more of the few registers: the end is
  // compared with instead.
  static constexpr bool kWindowed = kWordBits >= 64;
  const uint8_t* buffer_;
  uint32_t byte_ = 0;  // windowed: where the window starts
  uint32_t used_;      // bits of the window already read (the position itself, not windowed)
  Word window_ = 0;    // windowed: the unread bits at the top, the read ones shifted out
  int32_t left_ = 0;   // windowed: bits before the end
  uint32_t end_ = 0;   // not windowed: the end
};

// One block's codes being read from [bit, end) into its coefficients.
class CodeStream {
 public:
  CodeStream(const uint8_t* buffer, uint32_t bit, uint32_t end, BlockState* s)
      : cursor_(buffer, bit, end),
        next_(s->next),
        dequant_(s->dequant),
        scan_(s->scan),
        block_(s->block) {}
  // The same after the block's cut-off bits (BitCursor's prefix).
  CodeStream(const uint8_t* buffer, uint32_t bit, uint32_t end, BlockState* s, uint32_t prefix,
             uint32_t prefixLength)
      : cursor_(buffer, bit, end, prefix, prefixLength),
        next_(s->next),
        dequant_(s->dequant),
        scan_(s->scan),
        block_(s->block) {}

  // Reads the next code; false when the reading ended (outcome() says how).
  bool Step(const VlcEntry* shortTable, const VlcEntry* table) {
    const uint32_t bits = cursor_.Peek16();
    VlcEntry e = shortTable[bits >> (16 - kShortVlcIndexBits)];
    if (e.length == 0) e = LongEntryOf(bits, table);
    if (e.length == 0) {
      // The code table is complete, so this means a broken table; read as damage unless the
      // bits run past the space, where the code goes on elsewhere.
      if (cursor_.Fits(kVlcIndexBits)) outcome_ = Outcome::kDamaged;
      return false;
    }
    if (!cursor_.Fits(e.length)) return false;
    cursor_.Skip(e.length);
    if (e.skip == kEndOfBlock) {
      outcome_ = Outcome::kEnd;
      return false;
    }
    next_ += e.skip;
    if (e.amplitude != 0) {
      if (next_ > 63) {
        outcome_ = Outcome::kDamaged;
        return false;
      }
      block_->coefficients[scan_[next_]] = Dequantise(e.amplitude, dequant_[next_]);
      block_->acPresent = true;
      ++next_;
    } else if (next_ > 64) {  // a (run, 0) code places nothing, but may not pass the block
      outcome_ = Outcome::kDamaged;
      return false;
    }
    return true;
  }

  // Where the reading stopped, for the block's state.
  Outcome Finish(uint32_t* bit, BlockState* s) const {
    *bit = cursor_.Position();
    s->next = next_;
    return outcome_;
  }
  // The 16 bits from where the reading stopped on (those of a prefix the buffer does not hold).
  uint32_t NextBits() { return cursor_.Peek16(); }

 private:
  BitCursor cursor_;
  uint32_t next_;
  const int32_t* dequant_;
  const uint8_t* scan_;
  DecodedBlock* block_;
  Outcome outcome_ = Outcome::kOutOfBits;
};

// Reads codes from [*bit, end) until the end of block, a code that does not fit, or damage.
// Inlined into its callers: on 32-bit x86 a call of its own costs the arguments on the stack
// and the block's state reloaded and spilled, for a block's few codes.
__attribute__((always_inline)) inline Outcome ReadCodes(const uint8_t* buffer, uint32_t* bit,
                                                        uint32_t end, BlockState* s) {
  CodeStream stream(buffer, *bit, end, s);
  const VlcEntry* shortTable = s->shortVlc;
  const VlcEntry* table = s->vlc;
  while (stream.Step(shortTable, table)) {
  }
  return stream.Finish(bit, s);
}

// The same for two blocks at once, their codes read in turn: each code's look-up waits for
// the one before it, so two blocks' chains of look-ups overlap. The blocks' places come as
// arrays, as for three: on 32-bit x86 every argument is a push and a load.
void ReadCodesOfTwo(const uint8_t* buffer, uint32_t* bits, const uint32_t* ends, BlockState* states,
                    Outcome* outcomes) {
  CodeStream first(buffer, bits[0], ends[0], &states[0]);
  CodeStream second(buffer, bits[1], ends[1], &states[1]);
  const VlcEntry* shortTable = states[0].shortVlc;
  const VlcEntry* table = states[0].vlc;
  bool goFirst;
  bool goSecond;
  do {
    goFirst = first.Step(shortTable, table);
    goSecond = second.Step(shortTable, table);
  } while (goFirst && goSecond);
  while (goFirst) goFirst = first.Step(shortTable, table);
  while (goSecond) goSecond = second.Step(shortTable, table);
  outcomes[0] = first.Finish(&bits[0], &states[0]);
  outcomes[1] = second.Finish(&bits[1], &states[1]);
}

// After a read that ended: the block is finished, damaged, or keeps the cut-off bits of its
// last code, which continue in the next space it is given. A damaged block is only marked:
// what it keeps depends on where the damage lay (ConcealOwnDamage, KeepOwnArea).
// next: gives the 16 bits from bit on, as the reading saw them.
template <class NextBits>
void SettleWith(Outcome outcome, NextBits next, uint32_t bit, uint32_t end, BlockState* s) {
  if (outcome == Outcome::kOutOfBits) {
    s->pendingLength = end - bit;
    s->pendingBits = s->pendingLength == 0 ? 0 : next() >> (16 - s->pendingLength);
    return;
  }
  s->finished = true;
  if (outcome == Outcome::kDamaged) s->block->damaged = true;
}
// The same where the buffer holds the bits read.
void Settle(Outcome outcome, const uint8_t* buffer, uint32_t bit, uint32_t end, BlockState* s) {
  SettleWith(
      outcome, [buffer, bit] { return Peek16(buffer, bit); }, bit, end, s);
}

// Damage in a block's own area: it keeps its DC and loses its AC coefficients.
void ConcealOwnDamage(DecodedBlock* b) {
  const int16_t dc = b->coefficients[0];
  std::memset(b->coefficients, 0, sizeof(b->coefficients));
  b->coefficients[0] = dc;
  b->acPresent = false;
}

// Damage in the free space: every block that overflowed keeps what its own area held, and is
// concealed. The later passes only added coefficients at scan positions from ownNext on.
void KeepOwnArea(BlockState* s) {
  DecodedBlock* b = s->block;
  for (uint32_t p = s->ownNext; p < 64; ++p) b->coefficients[s->scan[p]] = 0;
  b->acPresent = s->ownAc;
  b->damaged = true;
}

// Reads the unfinished blocks of states[0..count) from a pool of free bits (the pool starts at
// kHeadroom in buffer and ends at end); returns the bit where the unused rest of the pool starts.
uint32_t ReadFromPool(uint8_t* buffer, uint32_t end, BlockState* const* states, uint32_t count) {
  uint32_t cursor = kHeadroom;
  for (uint32_t i = 0; i < count; ++i) {
    BlockState* s = states[i];
    if (s->finished) continue;
    uint32_t bit;
    Outcome outcome;
    // A block ends past its cut-off bits (they hold no whole code), so the cursor stays at
    // kHeadroom or beyond.
    if (BitCursor::kTakesPrefix && cursor >= kHeadroom) {
      // The cut-off bits start the window: written into the buffer, the next read of them
      // would wait for the store.
      CodeStream stream(buffer, cursor, end, s, s->pendingBits, s->pendingLength);
      while (stream.Step(s->shortVlc, s->vlc)) {
      }
      outcome = stream.Finish(&bit, s);
      SettleWith(
          outcome, [&stream] { return stream.NextBits(); }, bit, end, s);
    } else {
      // The cut-off bits go just before the cursor, over bits already read, so that the code
      // reads on across the join.
      bit = cursor - s->pendingLength;
      WriteBitsAt(buffer, bit, s->pendingBits, s->pendingLength);
      outcome = ReadCodes(buffer, &bit, end, s);
      Settle(outcome, buffer, bit, end, s);
    }
    cursor = outcome == Outcome::kEnd ? bit : end;
  }
  return cursor;
}

// Blocks in segment order, with the free space each leaves after its own area.
template <uint32_t kBlocks>
struct SegmentState {
  BlockState states[kMacroblocksPerSegment * kBlocks];
  BlockState* order[kMacroblocksPerSegment * kBlocks];
  uint32_t freeStart[kMacroblocksPerSegment * kBlocks];
  uint32_t freeEnd[kMacroblocksPerSegment * kBlocks];
};

// Three blocks at once. On 32-bit targets three blocks' readers do not fit the registers, and
// two at a time is faster.
constexpr bool kReadThree = kWordBits >= 64;
void ReadCodesOfThree(const uint8_t* buffer, uint32_t* bits, const uint32_t* ends,
                      BlockState* states, Outcome* outcomes) {
  CodeStream a(buffer, bits[0], ends[0], &states[0]);
  CodeStream b(buffer, bits[1], ends[1], &states[1]);
  CodeStream c(buffer, bits[2], ends[2], &states[2]);
  const VlcEntry* shortTable = states[0].shortVlc;
  const VlcEntry* table = states[0].vlc;
  bool goA;
  bool goB;
  bool goC;
  do {
    goA = a.Step(shortTable, table);
    goB = b.Step(shortTable, table);
    goC = c.Step(shortTable, table);
  } while (goA && goB && goC);
  while (goA && goB) {
    goA = a.Step(shortTable, table);
    goB = b.Step(shortTable, table);
  }
  while (goA && goC) {
    goA = a.Step(shortTable, table);
    goC = c.Step(shortTable, table);
  }
  while (goB && goC) {
    goB = b.Step(shortTable, table);
    goC = c.Step(shortTable, table);
  }
  while (goA) goA = a.Step(shortTable, table);
  while (goB) goB = b.Step(shortTable, table);
  while (goC) goC = c.Step(shortTable, table);
  outcomes[0] = a.Finish(&bits[0], &states[0]);
  outcomes[1] = b.Finish(&bits[1], &states[1]);
  outcomes[2] = c.Finish(&bits[2], &states[2]);
}

// Pass 1: every block in its own area, two blocks at a time. Returns true when a block is
// damaged.
template <class L>
bool ReadOwnAreas(const uint8_t* data, const uint8_t* const macroblocks[kMacroblocksPerSegment],
                  typename L::Macroblock out[kMacroblocksPerSegment],
                  SegmentState<L::kBlocks>* seg) {
  constexpr uint32_t kBlocksPerMacroblock = L::kBlocks;
  static_assert(kBlocksPerMacroblock % 2 == 0, "blocks are read in pairs");
  // The tables, looked up once per segment.
  const VlcEntry* vlc = VlcTable();
  const VlcEntry* shortVlc = ShortVlcTable();
  const uint8_t* scans[2] = {Scan(kDct88), Scan(kDct248)};
  bool damaged = false;
  for (uint32_t j = 0; j < kMacroblocksPerSegment; ++j) {
    typename L::Macroblock& mb = out[j];
    const uint8_t* compressed = data + j * kCompressedMacroblockSize;
    mb.unusable =
        dvdif::SectionOf(macroblocks[j]) != dvdif::kVideo || StatusSaysError(compressed[0] >> 4);
    const uint32_t qno = compressed[0] & 0x0f;
    uint32_t bits[kBlocksPerMacroblock];
    uint32_t ends[kBlocksPerMacroblock];
    for (uint32_t b = 0; b < kBlocksPerMacroblock; ++b) {
      const uint32_t n = j * kBlocksPerMacroblock + b;
      BlockState& s = seg->states[n];
      seg->order[n] = &s;
      DecodedBlock& block = mb.blocks[b];
      ClearCoefficients(block.coefficients);
      block.acPresent = false;
      block.damaged = false;
      const uint32_t start = (j * kCompressedMacroblockSize + L::kOffset[b]) * 8;
      bits[b] = start + kHeaderBits;
      ends[b] = start + L::kSize[b] * 8;
      const uint32_t header = Peek16(data, start) >> 4;
      const int32_t dc = static_cast<int32_t>(header >> 3) - ((header & 0x800) != 0 ? 512 : 0);
      // The mode from the header, not read back from the block after the stores.
      const DctMode mode = L::Mode(header);
      block.mode = mode;
      // The DC weight is 1/4.
      block.coefficients[0] = static_cast<int16_t>(dc * (4 << kCoefficientFractionBits));
      const int32_t* blockDequant = L::Dequant(b, mode, header & 3, qno);
      s = BlockState{&block, blockDequant, scans[mode], vlc, shortVlc};
      if (mb.unusable) {
        s.finished = true;
        seg->freeStart[n] = seg->freeEnd[n] = 0;
      }
    }
    if (mb.unusable) continue;
    BlockState* states = seg->states + j * kBlocksPerMacroblock;
    Outcome outcomes[kBlocksPerMacroblock];
    uint32_t r = 0;
    for (; kReadThree && r + 3 <= kBlocksPerMacroblock; r += 3) {
      ReadCodesOfThree(data, &bits[r], &ends[r], &states[r], &outcomes[r]);
    }
    for (; r < kBlocksPerMacroblock; r += 2) {
      ReadCodesOfTwo(data, &bits[r], &ends[r], &states[r], &outcomes[r]);
    }
    for (uint32_t b = 0; b < kBlocksPerMacroblock; ++b) {
      const uint32_t n = j * kBlocksPerMacroblock + b;
      BlockState& s = states[b];
      Settle(outcomes[b], data, bits[b], ends[b], &s);
      if (outcomes[b] == Outcome::kDamaged) {
        ConcealOwnDamage(s.block);
        damaged = true;
      }
      s.overflowed = !s.finished;
      s.ownNext = s.next;
      s.ownAc = s.block->acPresent;
      seg->freeStart[n] = outcomes[b] == Outcome::kEnd ? bits[b] : ends[b];
      seg->freeEnd[n] = ends[b];
    }
  }
  return damaged;
}

// Pass 3 over the macroblocks of a group: what each has left (pending ones: of its pass-2 pool),
// in segment order, read by the group's unfinished blocks.
template <uint32_t kBlocksPerMacroblock>
void ReadSharedPool(const uint8_t* data, SegmentState<kBlocksPerMacroblock>* seg,
                    const bool pending[kMacroblocksPerSegment],
                    uint8_t pools[][kCompressedMacroblockSize + kHeadroom / 8 + kPadding],
                    const uint32_t poolRest[kMacroblocksPerSegment],
                    const uint32_t poolEnd[kMacroblocksPerSegment],
                    const bool group[kMacroblocksPerSegment]) {
  uint8_t segmentPool[kSegmentBytes + kHeadroom / 8 + kPadding];
  BitWriter writer(segmentPool);
  writer.Put(0, kHeadroom);
  uint32_t total = kHeadroom;
  BlockState* shared[kMacroblocksPerSegment * kBlocksPerMacroblock];
  uint32_t sharedCount = 0;
  for (uint32_t j = 0; j < kMacroblocksPerSegment; ++j) {
    if (!group[j]) continue;
    for (uint32_t b = 0; b < kBlocksPerMacroblock; ++b) {
      shared[sharedCount++] = seg->order[j * kBlocksPerMacroblock + b];
    }
    if (pending[j]) {
      writer.Copy(pools[j], poolRest[j], poolEnd[j] - poolRest[j]);
      total += poolEnd[j] - poolRest[j];
      continue;
    }
    for (uint32_t b = 0; b < kBlocksPerMacroblock; ++b) {
      const uint32_t n = j * kBlocksPerMacroblock + b;
      writer.Copy(data, seg->freeStart[n], seg->freeEnd[n] - seg->freeStart[n]);
      total += seg->freeEnd[n] - seg->freeStart[n];
    }
  }
  writer.Finish();
  ReadFromPool(segmentPool, total, shared, sharedCount);
}

// Passes 2 and 3. Returns true when a block turned out damaged.
template <uint32_t kBlocksPerMacroblock>
bool ReadOverflow(const uint8_t* data, SegmentState<kBlocksPerMacroblock>* seg) {
  bool pending[kMacroblocksPerSegment];
  bool anyPending = false;
  for (uint32_t j = 0; j < kMacroblocksPerSegment; ++j) {
    pending[j] = false;
    for (uint32_t b = 0; b < kBlocksPerMacroblock; ++b) {
      pending[j] |= !seg->order[j * kBlocksPerMacroblock + b]->finished;
    }
    anyPending |= pending[j];
  }
  if (!anyPending) return false;

  // Pass 2, in the macroblocks with blocks left over.
  uint8_t pools[kMacroblocksPerSegment][kCompressedMacroblockSize + kHeadroom / 8 + kPadding];
  uint32_t poolRest[kMacroblocksPerSegment];
  uint32_t poolEnd[kMacroblocksPerSegment];
  anyPending = false;
  for (uint32_t j = 0; j < kMacroblocksPerSegment; ++j) {
    if (!pending[j]) continue;
    BlockState* const* blocks = seg->order + j * kBlocksPerMacroblock;
    BitWriter writer(pools[j]);
    writer.Put(0, kHeadroom);
    uint32_t total = kHeadroom;
    for (uint32_t b = 0; b < kBlocksPerMacroblock; ++b) {
      const uint32_t n = j * kBlocksPerMacroblock + b;
      writer.Copy(data, seg->freeStart[n], seg->freeEnd[n] - seg->freeStart[n]);
      total += seg->freeEnd[n] - seg->freeStart[n];
    }
    writer.Finish();
    poolEnd[j] = total;
    poolRest[j] = ReadFromPool(pools[j], total, blocks, kBlocksPerMacroblock);
    for (uint32_t b = 0; b < kBlocksPerMacroblock; ++b) anyPending |= !blocks[b]->finished;
  }

  // Pass 3: what every macroblock has left, in order. In a segment where the recorder replaced
  // some macroblocks with another frame's (a status that is no error, not 0) and not the others,
  // the replaced ones overflowed into a segment they no longer share: they keep to their own
  // space and lend none. A segment all of one status shares as recorded.
  if (anyPending) {
    bool group[kMacroblocksPerSegment];
    const uint8_t firstStatus = data[0] >> 4;
    bool uniform = true;
    for (uint32_t j = 0; j < kMacroblocksPerSegment; ++j) {
      uniform &= (data[j * kCompressedMacroblockSize] >> 4) == firstStatus;
    }
    for (uint32_t j = 0; j < kMacroblocksPerSegment; ++j) {
      group[j] = uniform || (data[j * kCompressedMacroblockSize] >> 4) == 0;
    }
    ReadSharedPool(data, seg, pending, pools, poolRest, poolEnd, group);
  }
  bool damaged = false;
  for (const BlockState& s : seg->states) damaged |= s.block->damaged;
  return damaged;
}

}  // namespace

namespace {

template <class L>
void Decode(const uint8_t* const macroblocks[kMacroblocksPerSegment],
            typename L::Macroblock out[kMacroblocksPerSegment]) {
  uint8_t data[kSegmentBytes + kPadding];
  for (uint32_t j = 0; j < kMacroblocksPerSegment; ++j) {
    std::memcpy(data + j * kCompressedMacroblockSize, macroblocks[j] + 3,
                kCompressedMacroblockSize);
  }
  std::memset(data + kSegmentBytes, 0, kPadding);
  SegmentState<L::kBlocks> seg;
  if (!ReadOwnAreas<L>(data, macroblocks, out, &seg) && !ReadOverflow(data, &seg)) return;
  // A broken code anywhere in the segment leaves its free space in doubt, and with it every
  // code read from there: the blocks that overflow keep what their own areas hold, concealed.
  for (BlockState& s : seg.states) {
    if (s.overflowed) KeepOwnArea(&s);
  }
}

}  // namespace

void DecodeSegment(const uint8_t* const macroblocks[kMacroblocksPerSegment],
                   DecodedMacroblock out[kMacroblocksPerSegment]) {
  Decode<Dv25Layout>(macroblocks, out);
}

void DecodeHdSegment(const uint8_t* const macroblocks[kMacroblocksPerSegment],
                     DecodedHdMacroblock out[kMacroblocksPerSegment]) {
  Decode<HdLayout>(macroblocks, out);
}

void DecodeHd720Segment(const uint8_t* const macroblocks[kMacroblocksPerSegment],
                        DecodedHdMacroblock out[kMacroblocksPerSegment]) {
  Decode<Hd720Layout>(macroblocks, out);
}

}  // namespace dvvideo
