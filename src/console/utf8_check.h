#pragma once
// Whether a text, given in pieces cut anywhere, is well-formed UTF-8.

#include <string_view>

namespace mekuri {

// How many bytes the validator checks in one step: one, sixteen in the
// compiler's portable vectors, or 32 (AVX2) and 64 (AVX-512) by table
// lookups. Each level leaves what is too short for its step to the levels
// below it.
enum class VectorLevel { bytewise, portable, avx2, avx512 };

// The widest level this processor runs: portable at the least, and no more
// where it is not x86-64.
VectorLevel best_vector_level();

// The level a validator takes when none is asked for: the best, unless a
// test suite has capped it, so that everything that reads a file can be run
// at each narrower level too.
VectorLevel default_vector_level();
void cap_default_vector_level(VectorLevel widest);

// Well-formed means no overlongs, no surrogates, nothing past U+10FFFF.
// Whole schedule files go through it before they are shown, so it checks
// many bytes at a time: whether a byte is right depends only on it and the
// three before.
class Utf8Validator {
 public:
  // Steps at most `widest` long, and never wider than the processor runs.
  explicit Utf8Validator(VectorLevel widest = default_vector_level());

  void feed(std::string_view chunk);
  // True when everything fed so far is well-formed and ends a sequence.
  bool finish() const;
  bool failed() const { return failed_; }

 private:
  unsigned char tail_[3] = {0, 0, 0};  // the last three bytes fed, oldest first
  bool failed_ = false;
  VectorLevel level_;
};

}  // namespace mekuri
