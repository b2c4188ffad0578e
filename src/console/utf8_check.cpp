#include "console/utf8_check.h"

#include <algorithm>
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
// With AVX2 and AVX-512, the same rules by table lookups (the method of
// Keiser and Lemire): the high and low half of each byte before, and the
// high half of each byte, index three tables of the faults they could make
// together.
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

// The instructions of the wide check, for one vector width. An intrinsic is
// inlined only into a function of its instruction set, so each helper
// carries its width's, and so does the instantiation of check_run_wide.
#define MEKURI_AVX2_SET "avx2"
#define MEKURI_AVX512_SET "avx512f,avx512bw"

#define MEKURI_AVX2 inline __attribute__((always_inline, target(MEKURI_AVX2_SET)))
struct Avx2 {
  using Vec = __m256i;
  static constexpr std::size_t width = 32;
  MEKURI_AVX2 static Vec load(const unsigned char* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
  // Sixteen bytes in every 128-bit lane, as lookup reads them.
  MEKURI_AVX2 static Vec table(const char* t) {
    return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(t)));
  }
  MEKURI_AVX2 static Vec splat(char c) { return _mm256_set1_epi8(c); }
  MEKURI_AVX2 static Vec bit_or(Vec a, Vec b) { return _mm256_or_si256(a, b); }
  MEKURI_AVX2 static Vec bit_and(Vec a, Vec b) { return _mm256_and_si256(a, b); }
  MEKURI_AVX2 static Vec bit_xor(Vec a, Vec b) { return _mm256_xor_si256(a, b); }
  // table's byte i for each byte i (0 to 15) of index, lane by lane.
  MEKURI_AVX2 static Vec lookup(Vec table, Vec index) { return _mm256_shuffle_epi8(table, index); }
  MEKURI_AVX2 static Vec high_nibbles(Vec v) {
    return _mm256_and_si256(_mm256_srli_epi16(v, 4), _mm256_set1_epi8(0x0F));
  }
  // a - b for each unsigned byte, 0 where b is the larger.
  MEKURI_AVX2 static Vec subs(Vec a, Vec b) { return _mm256_subs_epu8(a, b); }
  MEKURI_AVX2 static bool ascii(Vec v) { return _mm256_movemask_epi8(v) == 0; }
  MEKURI_AVX2 static bool none(Vec v) { return _mm256_testz_si256(v, v); }
};
#undef MEKURI_AVX2

#define MEKURI_AVX512 inline __attribute__((always_inline, target(MEKURI_AVX512_SET)))
struct Avx512 {
  using Vec = __m512i;
  static constexpr std::size_t width = 64;
  MEKURI_AVX512 static Vec load(const unsigned char* p) { return _mm512_loadu_si512(p); }
  // Masked, since GCC 12 takes the unmasked broadcast for a read of an unset vector.
  MEKURI_AVX512 static Vec table(const char* t) {
    return _mm512_mask_broadcast_i32x4(_mm512_setzero_si512(), 0xFFFF,
                                       _mm_load_si128(reinterpret_cast<const __m128i*>(t)));
  }
  MEKURI_AVX512 static Vec splat(char c) { return _mm512_set1_epi8(c); }
  MEKURI_AVX512 static Vec bit_or(Vec a, Vec b) { return _mm512_or_si512(a, b); }
  MEKURI_AVX512 static Vec bit_and(Vec a, Vec b) { return _mm512_and_si512(a, b); }
  MEKURI_AVX512 static Vec bit_xor(Vec a, Vec b) { return _mm512_xor_si512(a, b); }
  MEKURI_AVX512 static Vec lookup(Vec table, Vec index) {
    return _mm512_shuffle_epi8(table, index);
  }
  MEKURI_AVX512 static Vec high_nibbles(Vec v) {
    return _mm512_and_si512(_mm512_srli_epi16(v, 4), _mm512_set1_epi8(0x0F));
  }
  MEKURI_AVX512 static Vec subs(Vec a, Vec b) { return _mm512_subs_epu8(a, b); }
  MEKURI_AVX512 static bool ascii(Vec v) { return _mm512_movepi8_mask(v) == 0; }
  MEKURI_AVX512 static bool none(Vec v) { return _mm512_test_epi8_mask(v, v) == 0; }
};
#undef MEKURI_AVX512

// Checks whole runs of T::width bytes from p[j] on, as check_run does, but
// returns one byte before where it stopped.
template <typename T>
std::size_t check_run_wide(const unsigned char* p, std::size_t j, std::size_t n) {
  const std::size_t start = j;
  using Vec = typename T::Vec;
  const Vec first_high = T::table(utf8_tables::first_high_table);
  const Vec first_low = T::table(utf8_tables::first_low_table);
  const Vec second_high = T::table(utf8_tables::second_high_table);
  const Vec nibble = T::splat(0x0F);
  for (; j + T::width <= n; j += T::width) {
    const Vec b = T::load(p + j), before3 = T::load(p + j - 3);
    // p[j-3 .. j+width-1] all ASCII: nothing to look up.
    if (T::ascii(T::bit_or(b, before3))) continue;
    const Vec before1 = T::load(p + j - 1), before2 = T::load(p + j - 2);
    const Vec faults = T::bit_and(T::bit_and(T::lookup(first_high, T::high_nibbles(before1)),
                                             T::lookup(first_low, T::bit_and(before1, nibble))),
                                  T::lookup(second_high, T::high_nibbles(b)));
    // A third or fourth byte of a sequence must be a continuation: that is
    // the one case where two continuations in a row are right.
    const Vec must_continue =
        T::bit_and(T::bit_or(T::subs(before2, T::splat(0xE0 - 0x80)),
                             T::subs(before3, T::splat(static_cast<char>(0xF0 - 0x80)))),
                   T::splat(static_cast<char>(0x80)));
    if (!T::none(T::bit_xor(must_continue, faults))) break;
  }
  // A lead byte that leads nothing (C0, C1, F5 to FF) shows in the lookups
  // only at the byte after it: the last byte passed goes on with the rest,
  // to the checks that judge a byte in its own place.
  return j > start ? j - 1 : j;
}

// Each width compiled in its own instruction set: both compilers take the
// target of an explicit instantiation.
template __attribute__((target(MEKURI_AVX2_SET))) std::size_t check_run_wide<Avx2>(
    const unsigned char*, std::size_t, std::size_t);
template __attribute__((target(MEKURI_AVX512_SET))) std::size_t check_run_wide<Avx512>(
    const unsigned char*, std::size_t, std::size_t);
#endif

// Whole steps of the chosen level from p[j] on, then of each level below it
// on what is left; returns where they stopped.
std::size_t check_runs(VectorLevel level, const unsigned char* p, std::size_t j, std::size_t n) {
  switch (level) {
#if defined(__x86_64__)
    case VectorLevel::avx512:
      j = check_run_wide<Avx512>(p, j, n);
      [[fallthrough]];
    case VectorLevel::avx2:
      j = check_run_wide<Avx2>(p, j, n);
      [[fallthrough]];
#else
    case VectorLevel::avx512:
    case VectorLevel::avx2:  // never chosen: the processor has neither
#endif
    case VectorLevel::portable:
      return check_run<Bytes16>(p, j, n);
    case VectorLevel::bytewise:
      break;
  }
  return j;
}

}  // namespace

VectorLevel best_vector_level() {
#if defined(__x86_64__)
  // glibc has asked the processor already, for its own string functions;
  // probing it again at every start would cost more than the check saves.
  // The AVX-512 level runs the AVX2 one on what it leaves.
  static const VectorLevel best = !CPU_FEATURE_ACTIVE(AVX2) ? VectorLevel::portable
                                  : CPU_FEATURE_ACTIVE(AVX512F) && CPU_FEATURE_ACTIVE(AVX512BW)
                                      ? VectorLevel::avx512
                                      : VectorLevel::avx2;
  return best;
#else
  return VectorLevel::portable;
#endif
}

namespace {
VectorLevel default_cap = VectorLevel::avx512;
}  // namespace

VectorLevel default_vector_level() { return std::min(default_cap, best_vector_level()); }

void cap_default_vector_level(VectorLevel widest) { default_cap = widest; }

Utf8Validator::Utf8Validator(VectorLevel widest) : level_(std::min(widest, best_vector_level())) {}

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
  if (j == 3) j = check_runs(level_, p, j, n);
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
