#include "console/utf8_check.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
// The header is written for C; clang's C++ has no _Bool of its own.
#if defined(__clang__)
#define _Bool bool
#endif
#include <sys/platform/x86.h>
#if defined(__clang__)
#undef _Bool
#endif
#endif

namespace mekuri {

namespace {

// Byte b at some position, with p1, p2 and p3 the one, two and three bytes
// before it (0 before the start of the text).
bool position_ok(unsigned char b, unsigned char p1, unsigned char p2, unsigned char p3) {
  bool cont = b >= 0x80 && b < 0xC0;
  bool expected = p1 >= 0xC0 || p2 >= 0xE0 || p3 >= 0xF0;
  if (cont != expected) return false;
  if (b == 0xC0 || b == 0xC1 || b >= 0xF5) return false;
  if (p1 == 0xE0 && b < 0xA0) return false;   // overlong
  if (p1 == 0xED && b >= 0xA0) return false;  // surrogate
  if (p1 == 0xF0 && b < 0x90) return false;   // overlong
  if (p1 == 0xF4 && b >= 0x90) return false;  // beyond U+10FFFF
  return true;
}

// The positions p[0..W-1], reading back to p[-3], W bytes at a time.
// The wide helpers are always inlined into their caller, which alone picks
// the instruction set, so no vector ever crosses a call.
#pragma GCC diagnostic ignored "-Wpsabi"
#define MEKURI_INLINE inline __attribute__((always_inline))

typedef unsigned char Bytes16 __attribute__((vector_size(16)));

template <typename bytes>
struct WideCheck {
  static constexpr int W = sizeof(bytes);

  MEKURI_INLINE static bytes load(const unsigned char* p) {
    bytes v;
    std::memcpy(&v, p, W);
    return v;
  }
  MEKURI_INLINE static bytes splat(unsigned char c) { return bytes{} + c; }
  template <typename V>
  MEKURI_INLINE static bool none(V v) {
    std::uint64_t w[W / 8];
    std::memcpy(w, &v, W);
    std::uint64_t any = 0;
    for (std::uint64_t x : w) any |= x;
    return any == 0;
  }

  MEKURI_INLINE static bool ok(const unsigned char* p) {
    const bytes b = load(p), p3 = load(p - 3);
    // p3 and b together cover p[-3..W-1].
    if (none((b | p3) & splat(0x80))) return true;
    const bytes p1 = load(p - 1), p2 = load(p - 2);
    auto cont = (b >= splat(0x80)) & (b < splat(0xC0));
    auto expected = (p1 >= splat(0xC0)) | (p2 >= splat(0xE0)) | (p3 >= splat(0xF0));
    auto bad = cont ^ expected;
    bad |= (b == splat(0xC0)) | (b == splat(0xC1)) | (b >= splat(0xF5));
    bad |= (p1 == splat(0xE0)) & (b < splat(0xA0));
    bad |= (p1 == splat(0xED)) & (b >= splat(0xA0));
    bad |= (p1 == splat(0xF0)) & (b < splat(0x90));
    bad |= (p1 == splat(0xF4)) & (b >= splat(0x90));
    return none(bad);
  }
};

// Checks whole runs of W bytes from p[j] on; returns where it stopped
// (at a failure or where fewer than W bytes are left).
template <typename bytes>
MEKURI_INLINE std::size_t check_run(const unsigned char* p, std::size_t j, std::size_t n) {
  for (; j + sizeof(bytes) <= n; j += sizeof(bytes)) {
    if (!WideCheck<bytes>::ok(p + j)) break;
  }
  return j;
}

#if defined(__x86_64__)
// With AVX2, the same rules by table lookups (the method of Keiser and
// Lemire): the high and low half of each byte before, and the high half of
// each byte, index three tables of the faults they could make together.
namespace utf8_tables {
constexpr char too_short = 1 << 0;  // a lead or ASCII byte after a lead byte
constexpr char too_long = 1 << 1;   // a continuation after ASCII
constexpr char overlong_3 = 1 << 2;
constexpr char too_large = 1 << 3;
constexpr char surrogate = 1 << 4;
constexpr char overlong_2 = 1 << 5;
constexpr char too_large_1000 = 1 << 6;
constexpr char overlong_4 = 1 << 6;
constexpr char two_conts = static_cast<char>(1 << 7);
constexpr char carry = too_short | too_long | two_conts;

// The three tables, sixteen entries each; the wide registers hold one copy
// per 128-bit lane.
constexpr char large = carry | too_large | too_large_1000;
constexpr char cont_1000 =
    too_long | overlong_2 | two_conts | overlong_3 | too_large_1000 | overlong_4;
constexpr char cont_1001 = too_long | overlong_2 | two_conts | overlong_3 | too_large;
constexpr char cont_101 = too_long | overlong_2 | two_conts | surrogate | too_large;
alignas(16) constexpr char first_high_table[16] = {
    too_long,
    too_long,
    too_long,
    too_long,
    too_long,
    too_long,
    too_long,
    too_long,
    two_conts,
    two_conts,
    two_conts,
    two_conts,
    too_short | overlong_2,
    too_short,
    too_short | overlong_3 | surrogate,
    too_short | too_large | too_large_1000 | overlong_4};
alignas(16) constexpr char first_low_table[16] = {carry | overlong_3 | overlong_2 | overlong_4,
                                                  carry | overlong_2,
                                                  carry,
                                                  carry,
                                                  carry | too_large,
                                                  large,
                                                  large,
                                                  large,
                                                  large,
                                                  large,
                                                  large,
                                                  large,
                                                  large,
                                                  large | surrogate,
                                                  large,
                                                  large};
alignas(16) constexpr char second_high_table[16] = {
    too_short, too_short, too_short, too_short, too_short, too_short, too_short, too_short,
    cont_1000, cont_1001, cont_101,  cont_101,  too_short, too_short, too_short, too_short};
}  // namespace utf8_tables

#define MEKURI_TABLE(t) _mm_load_si128(reinterpret_cast<const __m128i*>(t))

__attribute__((target("avx2"))) std::size_t check_run_avx2(const unsigned char* p, std::size_t j,
                                                           std::size_t n) {
  const __m256i first_high =
      _mm256_broadcastsi128_si256(MEKURI_TABLE(utf8_tables::first_high_table));
  const __m256i first_low = _mm256_broadcastsi128_si256(MEKURI_TABLE(utf8_tables::first_low_table));
  const __m256i second_high =
      _mm256_broadcastsi128_si256(MEKURI_TABLE(utf8_tables::second_high_table));
  const __m256i nibble = _mm256_set1_epi8(0x0F);
// A lambda would not share the function's instruction set.
#define MEKURI_LOAD(at) _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at))
  for (; j + 32 <= n; j += 32) {
    const __m256i b = MEKURI_LOAD(p + j), before3 = MEKURI_LOAD(p + j - 3);
    // p[j-3 .. j+31] all ASCII: nothing to look up.
    if (_mm256_movemask_epi8(_mm256_or_si256(b, before3)) == 0) continue;
    const __m256i before1 = MEKURI_LOAD(p + j - 1), before2 = MEKURI_LOAD(p + j - 2);
    const __m256i faults = _mm256_and_si256(
        _mm256_and_si256(_mm256_shuffle_epi8(
                             first_high, _mm256_and_si256(_mm256_srli_epi16(before1, 4), nibble)),
                         _mm256_shuffle_epi8(first_low, _mm256_and_si256(before1, nibble))),
        _mm256_shuffle_epi8(second_high, _mm256_and_si256(_mm256_srli_epi16(b, 4), nibble)));
    // A third or fourth byte of a sequence must be a continuation: that is
    // the one case where two continuations in a row are right.
    const __m256i must_continue = _mm256_and_si256(
        _mm256_or_si256(
            _mm256_subs_epu8(before2, _mm256_set1_epi8(0xE0 - 0x80)),
            _mm256_subs_epu8(before3, _mm256_set1_epi8(static_cast<char>(0xF0 - 0x80)))),
        _mm256_set1_epi8(static_cast<char>(0x80)));
    const __m256i wrong = _mm256_xor_si256(must_continue, faults);
    if (!_mm256_testz_si256(wrong, wrong)) break;
  }
#undef MEKURI_LOAD
  return j;
}

// The same, 64 bytes at a time.
__attribute__((target("avx512f,avx512bw"))) std::size_t check_run_avx512(const unsigned char* p,
                                                                         std::size_t j,
                                                                         std::size_t n) {
  const __m512i first_high = _mm512_mask_broadcast_i32x4(
      _mm512_setzero_si512(), 0xFFFF, MEKURI_TABLE(utf8_tables::first_high_table));
  const __m512i first_low = _mm512_mask_broadcast_i32x4(_mm512_setzero_si512(), 0xFFFF,
                                                        MEKURI_TABLE(utf8_tables::first_low_table));
  const __m512i second_high = _mm512_mask_broadcast_i32x4(
      _mm512_setzero_si512(), 0xFFFF, MEKURI_TABLE(utf8_tables::second_high_table));
  const __m512i nibble = _mm512_set1_epi8(0x0F);
#define MEKURI_LOAD(at) _mm512_loadu_si512(static_cast<const void*>(at))
  for (; j + 64 <= n; j += 64) {
    const __m512i b = MEKURI_LOAD(p + j), before3 = MEKURI_LOAD(p + j - 3);
    if (_mm512_movepi8_mask(_mm512_or_si512(b, before3)) == 0) continue;
    const __m512i before1 = MEKURI_LOAD(p + j - 1), before2 = MEKURI_LOAD(p + j - 2);
    const __m512i faults = _mm512_and_si512(
        _mm512_and_si512(_mm512_shuffle_epi8(
                             first_high, _mm512_and_si512(_mm512_srli_epi16(before1, 4), nibble)),
                         _mm512_shuffle_epi8(first_low, _mm512_and_si512(before1, nibble))),
        _mm512_shuffle_epi8(second_high, _mm512_and_si512(_mm512_srli_epi16(b, 4), nibble)));
    const __m512i must_continue = _mm512_and_si512(
        _mm512_or_si512(
            _mm512_subs_epu8(before2, _mm512_set1_epi8(0xE0 - 0x80)),
            _mm512_subs_epu8(before3, _mm512_set1_epi8(static_cast<char>(0xF0 - 0x80)))),
        _mm512_set1_epi8(static_cast<char>(0x80)));
    const __m512i wrong = _mm512_xor_si512(must_continue, faults);
    if (_mm512_test_epi8_mask(wrong, wrong) != 0) break;
  }
#undef MEKURI_LOAD
  return j;
}
#undef MEKURI_TABLE
#endif

std::size_t check_runs(const unsigned char* p, std::size_t j, std::size_t n) {
#if defined(__x86_64__)
  // glibc has asked the processor already, for its own string functions;
  // probing it again at every start would cost more than the check saves.
  static const bool has_avx512 = CPU_FEATURE_ACTIVE(AVX512F) && CPU_FEATURE_ACTIVE(AVX512BW);
  static const bool has_avx2 = CPU_FEATURE_ACTIVE(AVX2);
  if (has_avx512) j = check_run_avx512(p, j, n);
  if (has_avx2) j = check_run_avx2(p, j, n);
#endif
  return check_run<Bytes16>(p, j, n);
}

}  // namespace

void Utf8Validator::feed(std::string_view chunk) {
  if (failed_ || chunk.empty()) return;
  const auto* p = reinterpret_cast<const unsigned char*>(chunk.data());
  const std::size_t n = chunk.size();
  auto before = [&](std::size_t j, std::size_t back) -> unsigned char {
    return j >= back ? p[j - back] : tail_[3 - (back - j)];
  };
  std::size_t j = 0;
  for (; j < n && j < 3; ++j) {
    if (!position_ok(p[j], before(j, 1), before(j, 2), before(j, 3))) {
      failed_ = true;
      return;
    }
  }
  // The wide check stops early at a failure; the bytes from there on are
  // looked at one by one, which finds it.
  if (j == 3) j = check_runs(p, j, n);
  for (; j < n; ++j) {
    if (!position_ok(p[j], p[j - 1], p[j - 2], p[j - 3])) {
      failed_ = true;
      return;
    }
  }
  unsigned char last[3] = {before(n, 3), before(n, 2), before(n, 1)};
  std::memcpy(tail_, last, 3);
}

bool Utf8Validator::finish() const {
  // Past the end stands no continuation byte, so nothing may still expect one.
  return !failed_ && position_ok(0, tail_[2], tail_[1], tail_[0]);
}

}  // namespace mekuri
