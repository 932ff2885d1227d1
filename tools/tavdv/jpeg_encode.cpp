// A baseline JPEG encoder of the tool's own: JFIF, YCbCr 4:2:0, the example quantization and
// Huffman tables of ITU-T T.81 Annex K. Integer arithmetic throughout, so that every system
// writes the same bytes.
#include "jpeg_encode.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace tavdv {

namespace {

// T.81 Annex K.1 and K.2, in natural (row-major) order.
constexpr uint8_t kLumaQuant[64] = {16,  11,  10,  16,  24, 40, 51,  61,  12,  12,  14,  19,  26,
                                    58,  60,  55,  14,  13, 16, 24,  40,  57,  69,  56,  14,  17,
                                    22,  29,  51,  87,  80, 62, 18,  22,  37,  56,  68,  109, 103,
                                    77,  24,  35,  55,  64, 81, 104, 113, 92,  49,  64,  78,  87,
                                    103, 121, 120, 101, 72, 92, 95,  98,  112, 100, 103, 99};
// Shared by the Cb and Cr blocks. Also row-major, so EncodeBlock can index it by v * 8 + u;
// PutQuantTable does the reordering for the file.
constexpr uint8_t kChromaQuant[64] = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// The natural index of the k-th coefficient in zig-zag order.
constexpr uint8_t kZigZag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                 12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// T.81 Annex K.3: codes per length 1-16, then the symbols in code order.
struct HuffmanTable {
  // The counts must add up to symbolCount: MakeCodes walks the symbols by the counts, while
  // PutHuffmanTable writes symbolCount of them. A symbol's place in the list decides its code, so
  // neither may be reordered alone.
  uint8_t counts[16];
  const uint8_t* symbols;
  size_t symbolCount;
};
// Bit lengths of a DC difference. Quantized DC stays within -1024..1024 even at step 1, and the
// largest jump between blocks is 2040, which needs 11 bits, the last entry here.
constexpr uint8_t kDcSymbols[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
// Each symbol holds a run of zeros in its high four bits and the bit length of the value after
// them in its low four: 0x42 is four zeros, then a 2-bit value. 0x00 ends the block and 0xF0
// stands for sixteen zeros.
constexpr uint8_t kLumaAcSymbols[162] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61,
    0x07, 0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52,
    0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25,
    0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45,
    0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64,
    0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
    0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99,
    0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6,
    0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3,
    0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8,
    0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};
constexpr uint8_t kChromaAcSymbols[162] = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61,
    0x71, 0x13, 0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33,
    0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1, 0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18,
    0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44,
    0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63,
    0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
    0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97,
    0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4,
    0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca,
    0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7,
    0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};
constexpr HuffmanTable kLumaDc = {{0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}, kDcSymbols, 12};
constexpr HuffmanTable kChromaDc = {
    {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0}, kDcSymbols, 12};
constexpr HuffmanTable kLumaAc = {
    {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d}, kLumaAcSymbols, 162};
constexpr HuffmanTable kChromaAc = {
    {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77}, kChromaAcSymbols, 162};

// round(8192 * C(u) / 2 * cos((2x + 1) u pi / 16)), C(0) = 1/sqrt(2): the DCT's basis, in
// integers so that no system's rounding enters.
constexpr int32_t kDctBasis[8][8] = {{2896, 2896, 2896, 2896, 2896, 2896, 2896, 2896},
                                     {4017, 3406, 2276, 799, -799, -2276, -3406, -4017},
                                     {3784, 1567, -1567, -3784, -3784, -1567, 1567, 3784},
                                     {3406, -799, -4017, -2276, 2276, 4017, 799, -3406},
                                     {2896, -2896, -2896, 2896, 2896, -2896, -2896, 2896},
                                     {2276, -4017, 799, 3406, -3406, -799, 4017, -2276},
                                     {1567, -3784, 3784, -1567, -1567, 3784, -3784, 1567},
                                     {799, -2276, 3406, -4017, 4017, -3406, 2276, -799}};
// The basis is scaled by 2^13. The transform applies it twice, so its results carry 2^26, which
// EncodeBlock removes in the same division as the quantization step.
constexpr int kBasisShift = 13;

// Code and length of each symbol (T.81 Annex C).
struct HuffmanCodes {
  // Indexed by symbol, with the code right-aligned as BitWriter::Put expects. A symbol the table
  // lacks keeps length 0 and would write no bits at all, so the encoder must only form symbols
  // from the table.
  std::array<uint16_t, 256> code{};
  std::array<uint8_t, 256> length{};
};

// Codes of one length are consecutive numbers; going to the next length appends a 0 bit. For
// kLumaDc symbol 0 gets 00, symbols 1 to 5 get 010 to 110, and symbol 6 gets 1110. A decoder
// rebuilds the same codes from the counts and symbols in the header, so this rule cannot change on
// its own.
HuffmanCodes MakeCodes(const HuffmanTable& table) {
  HuffmanCodes codes;
  uint32_t code = 0;
  size_t k = 0;
  for (int bits = 1; bits <= 16; ++bits) {
    for (int i = 0; i < table.counts[bits - 1]; ++i, ++k) {
      codes.code[table.symbols[k]] = static_cast<uint16_t>(code++);
      codes.length[table.symbols[k]] = static_cast<uint8_t>(bits);
    }
    // Must run for lengths without codes too, or the later, longer codes would start at the wrong
    // value.
    code <<= 1;
  }
  return codes;
}

// The example tables scaled for the quality: 50 keeps them, 100 makes every step 1.
std::array<uint8_t, 64> ScaledQuant(const uint8_t* base, int quality) {
  // Keeps the division below from meeting a zero and the percentage from going negative.
  quality = std::clamp(quality, 1, 100);
  // Quality 25 gives 200 percent, so a step of 16 becomes 32; quality 75 gives 50 percent, so 16
  // becomes 8 and 11 becomes 6 (5.5 rounded up).
  const int percent = quality < 50 ? 5000 / quality : 200 - 2 * quality;
  std::array<uint8_t, 64> table{};
  for (int i = 0; i < 64; ++i) {
    // The lower bound matters at quality 100, where the percentage is 0 and a zero step would be
    // divided by in EncodeBlock. The upper bound keeps steps in the one byte PutQuantTable writes.
    table[i] = static_cast<uint8_t>(std::clamp((base[i] * percent + 50) / 100, 1, 255));
  }
  return table;
}

// Entropy-coded data with the 0xFF bytes stuffed.
class BitWriter {
 public:
  // Appends to a string it does not own, which must outlive the writer. Nothing else may append to
  // it between the first Put and Finish, since up to seven bits wait in byte_.
  explicit BitWriter(std::string* out) : out_(out) {}
  // Writes the low count bits, highest first; a count of 0 writes nothing.
  void Put(uint32_t bits, int count) {
    for (int i = count - 1; i >= 0; --i) {
      byte_ = static_cast<uint8_t>((byte_ << 1) | ((bits >> i) & 1));
      if (++filled_ == 8) Emit();
    }
  }
  // The last byte padded with 1 bits.
  void Finish() {
    while (filled_ != 0) Put(1, 1);
  }

 private:
  void Emit() {
    out_->push_back(static_cast<char>(byte_));
    // A decoder takes 0xFF followed by a nonzero byte for a marker; the zero tells it that this
    // one is data.
    if (byte_ == 0xFF) out_->push_back('\0');
    byte_ = 0;
    filled_ = 0;
  }
  std::string* out_;
  uint8_t byte_ = 0;
  int filled_ = 0;
};

// The number of bits in the magnitude: 0 for 0, 1 for 1 and -1, 3 for 5 and -5, 10 for 1020.
int Category(int value) {
  int magnitude = std::abs(value);
  int bits = 0;
  while (magnitude != 0) {
    ++bits;
    magnitude >>= 1;
  }
  return bits;
}

// The bits that follow a Huffman symbol. Negative values are moved up by 2^category - 1, so their
// first bit is 0: in category 3, 5 is written 101 and -5 is written 010. The category must be
// Category(value).
void PutValue(BitWriter* writer, int value, int category) {
  if (category == 0) return;
  const int bits = value >= 0 ? value : value + (1 << category) - 1;
  writer->Put(static_cast<uint32_t>(bits), category);
}

// One 8x8 block of samples (level-shifted) transformed, quantized and coded; *previousDc is
// the component's DC predictor.
void EncodeBlock(const int32_t samples[64], const std::array<uint8_t, 64>& quant,
                 const HuffmanCodes& dc, const HuffmanCodes& ac, int* previousDc,
                 BitWriter* writer) {
  // The transform runs along the rows, then down the columns, with no rounding in between. A flat
  // block of -128 reaches about 6.9e10 in the second pass, beyond 32 bits.
  int64_t rows[64];
  for (int y = 0; y < 8; ++y) {
    for (int u = 0; u < 8; ++u) {
      int64_t sum = 0;
      for (int x = 0; x < 8; ++x) sum += int64_t{kDctBasis[u][x]} * samples[y * 8 + x];
      rows[y * 8 + u] = sum;
    }
  }
  int coefficients[64];
  for (int v = 0; v < 8; ++v) {
    for (int u = 0; u < 8; ++u) {
      int64_t sum = 0;
      for (int y = 0; y < 8; ++y) sum += kDctBasis[v][y] * rows[y * 8 + u];
      // Divided by the step and the basis' two scales, rounded half away from zero.
      const int64_t divisor = int64_t{quant[v * 8 + u]} << (2 * kBasisShift);
      // Works on the magnitude because integer division truncates toward zero. A flat block of 100
      // with step 16 gives 53675622400 / 1073741824, or 49.99, which becomes 50.
      const int64_t magnitude = (std::llabs(sum) + divisor / 2) / divisor;
      coefficients[v * 8 + u] = static_cast<int>(sum < 0 ? -magnitude : magnitude);
    }
  }
  // The predictor is the quantized value, the one a decoder has, so rounding errors do not build
  // up from block to block.
  const int difference = coefficients[0] - *previousDc;
  *previousDc = coefficients[0];
  const int dcCategory = Category(difference);
  writer->Put(dc.code[dcCategory], dc.length[dcCategory]);
  PutValue(writer, difference, dcCategory);
  int run = 0;
  for (int k = 1; k < 64; ++k) {
    // Zig-zag order puts the high frequencies last, where quantization leaves mostly zeros, so
    // runs grow long and the block can end early.
    const int value = coefficients[kZigZag[k]];
    if (value == 0) {
      ++run;
      continue;
    }
    // A symbol has room for a run of at most 15, so longer runs first spend 0xF0 codes. Twenty
    // zeros before a 3 become one 0xF0, then run 4 with category 2, symbol 0x42. Done only once a
    // nonzero value turns up, so trailing zeros cost no 0xF0.
    for (; run >= 16; run -= 16) writer->Put(ac.code[0xF0], ac.length[0xF0]);
    const int category = Category(value);
    // AC values stay within 1020 in magnitude even at step 1, so the category is at most 10 and
    // the symbol is in the table.
    const int symbol = (run << 4) | category;
    writer->Put(ac.code[symbol], ac.length[symbol]);
    PutValue(writer, value, category);
    run = 0;
  }
  // End of block, standing for all the remaining zeros. Left out when the 64th coefficient is
  // nonzero, as the decoder then already knows that the block is full.
  if (run > 0) writer->Put(ac.code[0x00], ac.length[0x00]);
}

void PutMarker(std::string* out, uint8_t marker) {
  out->push_back(static_cast<char>(0xFF));
  out->push_back(static_cast<char>(marker));
}

// High byte first, as JPEG stores its numbers. Only the low 16 bits survive, hence the size limit
// in EncodeJpeg.
void Put16(std::string* out, uint32_t value) {
  out->push_back(static_cast<char>(value >> 8));
  out->push_back(static_cast<char>(value));
}

void PutQuantTable(std::string* out, int id, const std::array<uint8_t, 64>& table) {
  PutMarker(out, 0xDB);
  // A segment's length counts its own two bytes but not the marker.
  Put16(out, 2 + 1 + 64);
  // The high four bits of this byte are 0, meaning one-byte steps.
  out->push_back(static_cast<char>(id));
  for (int k = 0; k < 64; ++k) out->push_back(static_cast<char>(table[kZigZag[k]]));
}

// classAndId has the class in its high four bits (0 for DC, 1 for AC) and the table's number in
// the low four.
void PutHuffmanTable(std::string* out, int classAndId, const HuffmanTable& table) {
  PutMarker(out, 0xC4);
  Put16(out, static_cast<uint32_t>(2 + 1 + 16 + table.symbolCount));
  out->push_back(static_cast<char>(classAndId));
  for (uint8_t count : table.counts) out->push_back(static_cast<char>(count));
  out->append(reinterpret_cast<const char*>(table.symbols), table.symbolCount);
}

// The table numbers written here must match the tables EncodeJpeg codes with: 0 for Y, 1 for Cb
// and Cr. The size is the true one, not the padded one, so a decoder crops the padding away.
void PutHeaders(std::string* out, uint32_t width, uint32_t height,
                const std::array<uint8_t, 64>& lumaQuant,
                const std::array<uint8_t, 64>& chromaQuant) {
  PutMarker(out, 0xD8);  // SOI
  // APP0 JFIF 1.01, square pixels, no thumbnail.
  static const uint8_t kJfif[] = {0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0,
                                  1,    1,    0, 0,  1,   0,   1,   0,   0};
  out->append(reinterpret_cast<const char*>(kJfif), sizeof kJfif);
  PutQuantTable(out, 0, lumaQuant);
  PutQuantTable(out, 1, chromaQuant);
  PutMarker(out, 0xC0);  // SOF0: baseline, 8-bit, Y at 2x2, Cb and Cr at 1x1
  Put16(out, 8 + 3 * 3);
  out->push_back(8);
  // Height comes before width in this segment.
  Put16(out, height);
  Put16(out, width);
  out->push_back(3);
  for (const uint8_t component : {1, 2, 3}) {
    out->push_back(static_cast<char>(component));
    // Horizontal and vertical sampling in four bits each: 0x22 gives Y four blocks per 16x16 unit,
    // 0x11 gives Cb and Cr one each.
    out->push_back(static_cast<char>(component == 1 ? 0x22 : 0x11));
    out->push_back(static_cast<char>(component == 1 ? 0 : 1));
  }
  PutHuffmanTable(out, 0x00, kLumaDc);
  PutHuffmanTable(out, 0x10, kLumaAc);
  PutHuffmanTable(out, 0x01, kChromaDc);
  PutHuffmanTable(out, 0x11, kChromaAc);
  PutMarker(out, 0xDA);  // SOS: the three components, tables 0 and 1, all 64 coefficients
  Put16(out, 6 + 2 * 3);
  out->push_back(3);
  for (const uint8_t component : {1, 2, 3}) {
    out->push_back(static_cast<char>(component));
    out->push_back(static_cast<char>(component == 1 ? 0x00 : 0x11));
  }
  // First and last coefficient and bit position: a baseline scan carries 0 to 63 at full
  // precision.
  out->push_back(0);
  out->push_back(63);
  out->push_back(0);
}

// The picture as full-size Y and half-size Cb and Cr planes (JFIF's conversion in 16-bit fixed
// point), each padded to whole blocks by repeating its last column and row.
struct Planes {
  uint32_t lumaWidth = 0, lumaHeight = 0;
  std::vector<int32_t> y, cb, cr;  // level-shifted: -128..127
};

// Needs a picture of nonzero size, which EncodeJpeg checks first; the clamping below would wrap
// around otherwise.
Planes ToPlanes(const RgbImage& image) {
  Planes p;
  // Rounded up to 16, not 8, because a coded unit covers 16x16 pixels: a width of 100 becomes 112,
  // giving chroma 56 wide, which is whole blocks too.
  p.lumaWidth = (image.width + 15) / 16 * 16;
  p.lumaHeight = (image.height + 15) / 16 * 16;
  const uint32_t cw = p.lumaWidth / 2, ch = p.lumaHeight / 2;
  p.y.resize(static_cast<size_t>(p.lumaWidth) * p.lumaHeight);
  std::vector<int32_t> cbFull(p.y.size()), crFull(p.y.size());
  for (uint32_t y = 0; y < p.lumaHeight; ++y) {
    const uint8_t* row = image.Row(std::min(y, image.height - 1));
    for (uint32_t x = 0; x < p.lumaWidth; ++x) {
      const uint8_t* rgb = row + std::min(x, image.width - 1) * 3;
      const int32_t r = rgb[0], g = rgb[1], b = rgb[2];
      const size_t at = static_cast<size_t>(y) * p.lumaWidth + x;
      // The weights add up to 65536, so white gives exactly 255, or 127 after the shift of level.
      p.y[at] = ((19595 * r + 38470 * g + 7471 * b + 32768) >> 16) - 128;
      // The chroma weights add up to 0, so greys give 0. JFIF's offset of 128 is absent because
      // the level shift would take it off again.
      cbFull[at] = (-11059 * r - 21709 * g + 32768 * b + 32768) >> 16;
      crFull[at] = (32768 * r - 27439 * g - 5329 * b + 32768) >> 16;
    }
  }
  p.cb.resize(static_cast<size_t>(cw) * ch);
  p.cr.resize(p.cb.size());
  for (uint32_t y = 0; y < ch; ++y) {
    for (uint32_t x = 0; x < cw; ++x) {
      // The top left and bottom left of a 2x2 square; both padded sizes are even, so all four
      // samples exist.
      const size_t a = static_cast<size_t>(2 * y) * p.lumaWidth + 2 * x, b = a + p.lumaWidth;
      // The mean of four, rounded half up (the sum of four may be negative: floor by shift).
      p.cb[static_cast<size_t>(y) * cw + x] =
          (cbFull[a] + cbFull[a + 1] + cbFull[b] + cbFull[b + 1] + 2) >> 2;
      p.cr[static_cast<size_t>(y) * cw + x] =
          (crFull[a] + crFull[a + 1] + crFull[b] + crFull[b + 1] + 2) >> 2;
    }
  }
  return p;
}

// The stride is the plane's own width, and the block must lie wholly inside the plane; nothing is
// checked here.
void CopyBlock(const std::vector<int32_t>& plane, uint32_t stride, uint32_t x0, uint32_t y0,
               int32_t block[64]) {
  for (uint32_t y = 0; y < 8; ++y) {
    for (uint32_t x = 0; x < 8; ++x) {
      block[y * 8 + x] = plane[static_cast<size_t>(y0 + y) * stride + x0 + x];
    }
  }
}

}  // namespace

// On failure *jpeg is left as it was, since the file is built in a local string and moved out only
// at the end.
bool EncodeJpeg(const RgbImage& image, int quality, std::string* jpeg, std::string* error) {
  if (image.width == 0 || image.height == 0 || image.width > 65535 || image.height > 65535 ||
      image.rgb.size() < static_cast<size_t>(image.width) * image.height * 3) {
    *error = "no picture a JPEG can hold";
    return false;
  }
  // Built once, on the first call, as they do not depend on the quality.
  static const HuffmanCodes lumaDc = MakeCodes(kLumaDc), lumaAc = MakeCodes(kLumaAc),
                            chromaDc = MakeCodes(kChromaDc), chromaAc = MakeCodes(kChromaAc);
  const std::array<uint8_t, 64> lumaQuant = ScaledQuant(kLumaQuant, quality);
  const std::array<uint8_t, 64> chromaQuant = ScaledQuant(kChromaQuant, quality);
  const Planes planes = ToPlanes(image);
  std::string out;
  PutHeaders(&out, image.width, image.height, lumaQuant, chromaQuant);
  BitWriter writer(&out);
  // One predictor per component, starting at 0 and carried through the whole scan, as the headers
  // declare no restart interval.
  int dcY = 0, dcCb = 0, dcCr = 0;
  int32_t block[64];
  const uint32_t chromaStride = planes.lumaWidth / 2;
  for (uint32_t my = 0; my < planes.lumaHeight; my += 16) {
    for (uint32_t mx = 0; mx < planes.lumaWidth; mx += 16) {
      // Left to right, then top to bottom: part 1 is at (8, 0), part 2 at (0, 8). A decoder
      // expects four Y blocks, then Cb, then Cr, by the sampling factors and the component order
      // in the headers.
      for (uint32_t part = 0; part < 4; ++part) {
        CopyBlock(planes.y, planes.lumaWidth, mx + (part & 1) * 8, my + (part >> 1) * 8, block);
        EncodeBlock(block, lumaQuant, lumaDc, lumaAc, &dcY, &writer);
      }
      CopyBlock(planes.cb, chromaStride, mx / 2, my / 2, block);
      EncodeBlock(block, chromaQuant, chromaDc, chromaAc, &dcCb, &writer);
      CopyBlock(planes.cr, chromaStride, mx / 2, my / 2, block);
      EncodeBlock(block, chromaQuant, chromaDc, chromaAc, &dcCr, &writer);
    }
  }
  // Must come before the end marker, or the last bits would be lost.
  writer.Finish();
  PutMarker(&out, 0xD9);  // EOI
  *jpeg = std::move(out);
  return true;
}

}  // namespace tavdv
