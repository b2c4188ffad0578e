/*
 * Compares append_number with snprintf over combinations of value, width and zero padding, so the
 * expected text comes from the C library.
 */
#include "console/numbers.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>

namespace mekuri {
namespace {

TEST(Numbers, WrittenAsPrintfWritesThem) {
  const int values[] = {0, 5, -5, 9, 10, 99, 100, 2026, -2026, 123456, INT_MAX, INT_MIN};
  for (int value : values) {
    for (int width : {0, 2, 4, 70}) {
      for (bool zero : {false, true}) {
        char expected[96];
        // The sign counts towards the width: -5 at width 4 gives "-005" with zeros.
        std::snprintf(expected, sizeof expected, zero ? "%0*d" : "%*d", width, value);
        std::string out;
        append_number(out, value, width, zero);
        EXPECT_EQ(out, expected) << value << " " << width << " " << zero;
      }
    }
  }
}

}  // namespace
}  // namespace mekuri
