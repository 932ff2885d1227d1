// The register-sized word the engine's bit and byte loops work in: 64 bits on 64-bit targets,
// 32 on 32-bit ones, where every 64-bit shift, add or mask takes a pair of registers and
// several instructions (and a 64-bit load of two 32-bit stores misses store forwarding).
#ifndef TAVDV_ENGINE_DV_WORD_H_
#define TAVDV_ENGINE_DV_WORD_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace dvvideo {

using Word = std::conditional_t<(sizeof(size_t) >= 8), uint64_t, uint32_t>;
constexpr uint32_t kWordBits = sizeof(Word) * 8;

// Every byte of a word set to b.
constexpr Word EveryByte(uint8_t b) { return static_cast<Word>(~Word{0} / 0xff * b); }

// The word at p, its first byte the most significant.
inline Word LoadWordBigEndian(const uint8_t* p) {
  Word word;
  std::memcpy(&word, p, sizeof(word));
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return word;
#else
  if constexpr (sizeof(Word) == 8) {
    return static_cast<Word>(__builtin_bswap64(word));
  } else {
    return static_cast<Word>(__builtin_bswap32(static_cast<uint32_t>(word)));
  }
#endif
}

// The low half of value, its most significant byte first, at p.
inline void StoreHalfWordBigEndian(uint8_t* p, Word value) {
  using Half = std::conditional_t<sizeof(Word) == 8, uint32_t, uint16_t>;
  auto half = static_cast<Half>(value);
#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_BIG_ENDIAN__
  if constexpr (sizeof(Half) == 4) {
    half = __builtin_bswap32(half);
  } else {
    half = __builtin_bswap16(half);
  }
#endif
  std::memcpy(p, &half, sizeof(half));
}

}  // namespace dvvideo

#endif  // TAVDV_ENGINE_DV_WORD_H_
