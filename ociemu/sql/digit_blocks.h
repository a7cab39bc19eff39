// A stored number's ASCII digits read a block at a time: sixteen at once with SSE2 where the
// target has it, else eight to a 64-bit word. DigitBlocks is the reader a build uses; both are
// compiled wherever SSE2 is, so that the portable one stays tested.
//
// A block is read whole: callers keep kWidth readable bytes before and after the digits they
// pass, whatever those bytes hold.
//
// An OCINumber's mantissa is written from forty digits (twenty base-100 digits) at once; a
// reader reads kMantissaReach bytes for it, those past the number's digits '0'.
//
// Thread-safe: yes (no state).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "ociemu/sql/exact_number.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace ociemu::sql {

inline constexpr int kMantissaDigits = 40;
inline constexpr int kMantissaReach = 48;

struct WordDigits {
  static constexpr int kWidth = 8;
  static constexpr uint64_t kScale = 100000000;  // 10^kWidth

  // The lanes of the block that are not ASCII digits, a bit each, the first lowest.
  static uint64_t non_digits(const char* block) {
    uint64_t bytes;
    std::memcpy(&bytes, block, sizeof bytes);
    // Lane k's flag, bit 8k after the shift, times 2^(7(8 - k)) lands on bit 56 + k; no two
    // products share a bit, so none carries.
    return ((non_digit_bytes(bytes) >> 7) * 0x0102040810204080u) >> 56;
  }

  // The digits of lanes first to last - 1 (last may lie beyond the block) as byte values, the
  // other lanes zero.
  static uint64_t lanes(const char* block, int first, int last) {
    static_assert(std::endian::native == std::endian::little, "the first byte is the lowest");
    constexpr uint64_t kZeros = 0x3030303030303030u;
    const uint64_t below = (uint64_t{1} << (8 * first)) - 1;
    const uint64_t upto = last >= kWidth ? ~uint64_t{0} : (uint64_t{1} << (8 * last)) - 1;
    const uint64_t kept = upto & ~below;
    uint64_t bytes;
    std::memcpy(&bytes, block, sizeof bytes);
    return ((bytes & kept) | (kZeros & ~kept)) - kZeros;
  }

  // The base-100 digits of kMantissaDigits digits as OCINumber mantissa bytes: each base-100
  // digit plus one, or a negative's 101 minus it.
  static void write_mantissa(const char* digits, bool negative, unsigned char* out) {
    for (int at = 0; at < kMantissaDigits; at += kWidth) write_four(digits + at, negative, out + at / 2);
  }

  // The four mantissa bytes of a block.
  static void write_four(const char* block, bool negative, unsigned char* out) {
    uint64_t digits = lanes(block, 0, kWidth);
    // Byte 2k becomes ten times digit 2k plus digit 2k + 1; no byte exceeds 99, so none carries,
    // nor borrows below.
    digits = (digits * 10 + (digits >> 8)) & 0x00FF00FF00FF00FFu;
    digits = (digits | (digits >> 8)) & 0x0000FFFF0000FFFFu;
    const auto four = static_cast<uint32_t>(digits | (digits >> 16));
    const uint32_t bytes = negative ? 0x65656565u - four : four + 0x01010101u;
    std::memcpy(out, &bytes, sizeof bytes);
  }

  // The value of the block's digits, those before lane `first` taken as zeros.
  static uint64_t value(const char* block, int first) {
    uint64_t digits = lanes(block, first, kWidth);
    digits = digits * 10 + (digits >> 8);
    return ((digits & 0x000000FF000000FFu) * (100 + (1000000ull << 32)) +
            ((digits >> 16) & 0x000000FF000000FFu) * (1 + (10000ull << 32))) >> 32;
  }
};

#ifdef __SSE2__
struct Sse2Digits {
  static constexpr int kWidth = 16;
  static constexpr uint64_t kScale = 10000000000000000;  // 10^kWidth

  // pminub, pcmpeqb and pmovmskb: a lane's offset from '0' is a digit's when its minimum with 9 is itself.
  static uint64_t non_digits(const char* block) {
    const __m128i offsets = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block)), _mm_set1_epi8('0'));
    const __m128i digits = _mm_cmpeq_epi8(_mm_min_epu8(offsets, _mm_set1_epi8(9)), offsets);
    return ~static_cast<unsigned>(_mm_movemask_epi8(digits)) & 0xFFFFu;
  }

  // As WordDigits::lanes, a byte lane each.
  static __m128i lanes(const char* block, int first, int last) {
    const __m128i lane = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i from = _mm_set1_epi8(static_cast<char>(first - 1));
    const __m128i to = _mm_set1_epi8(static_cast<char>(last < kWidth ? last : kWidth));
    const __m128i kept = _mm_and_si128(_mm_cmpgt_epi8(lane, from), _mm_cmplt_epi8(lane, to));
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
    return _mm_and_si128(_mm_sub_epi8(bytes, _mm_set1_epi8('0')), kept);
  }

  // Eight 16-bit lanes, each the base-100 digit of two neighbouring digit lanes (t, u): the lane
  // t + 256u times 10 * 256 + 1 is, below 2^16, t + 256(10t + u), and 10t + u stays below 256.
  static __m128i pair_lanes(__m128i digits) {
    return _mm_srli_epi16(_mm_mullo_epi16(digits, _mm_set1_epi16(10 * 256 + 1)), 8);
  }

  // Three blocks make sixteen bytes and four more (the last block's other four pairs are the
  // zeros past forty digits). A negative's 101 - pair is (pair ^ 0xFF) + 102 in a byte: one
  // form for either sign.
  static void write_mantissa(const char* digits, bool negative, unsigned char* out) {
    const __m128i flip = _mm_set1_epi32(negative ? -1 : 0);
    const __m128i plus = _mm_add_epi8(_mm_and_si128(flip, _mm_set1_epi8(101)), _mm_set1_epi8(1));
    const __m128i first = _mm_packus_epi16(block_pairs(digits), block_pairs(digits + kWidth));
    const __m128i last = _mm_packus_epi16(block_pairs(digits + 2 * kWidth), _mm_setzero_si128());
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_add_epi8(_mm_xor_si128(first, flip), plus));
    const int four = _mm_cvtsi128_si32(_mm_add_epi8(_mm_xor_si128(last, flip), plus));
    std::memcpy(out + kWidth, &four, sizeof four);
  }

  // The eight base-100 digits of a block of digits, in 16-bit lanes.
  static __m128i block_pairs(const char* block) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
    return pair_lanes(_mm_sub_epi8(bytes, _mm_set1_epi8('0')));
  }

  static uint64_t value(const char* block, int first) {
    const __m128i pairs = pair_lanes(lanes(block, first, kWidth));
    const __m128i quads = _mm_madd_epi16(pairs, _mm_setr_epi16(100, 1, 100, 1, 100, 1, 100, 1));  // 0..9999 each
    const __m128i halves =
        _mm_madd_epi16(_mm_packs_epi32(quads, quads), _mm_setr_epi16(10000, 1, 10000, 1, 0, 0, 0, 0));
    const auto high = static_cast<uint32_t>(_mm_cvtsi128_si32(halves));
    const auto low = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(halves, 4)));
    return uint64_t{high} * 100000000u + low;
  }
};
using DigitBlocks = Sse2Digits;
#else
using DigitBlocks = WordDigits;
#endif

}  // namespace ociemu::sql
