#pragma once
// The UTF-8 check that whole schedule files go through.

#include <string_view>

namespace mekuri {

// Whether a text, given in pieces cut anywhere, is well-formed UTF-8 (no
// overlongs, no surrogates). Whole schedule
// files go through it before they are shown, so it checks sixteen bytes at
// a time: whether a byte is right depends only on it and the three before.
class Utf8Validator {
 public:
  void feed(std::string_view chunk);
  // True when everything fed so far is well-formed and ends a sequence.
  bool finish() const;
  bool failed() const { return failed_; }

 private:
  unsigned char tail_[3] = {0, 0, 0};  // the last three bytes fed, oldest first
  bool failed_ = false;
};

}  // namespace mekuri
