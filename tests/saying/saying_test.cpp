/*
 * Pins the random generator's numbers, the mapping from such a number to a table index, and the
 * framed text printed for a seed.
 */
#include "saying/saying.h"

#include <gtest/gtest.h>

#include "support.h"

namespace mekuri {
namespace {

TEST(Saying, GeneratorSequences) {
  struct {
    const char* what;
    int seed;  // -1: never seeded
    std::vector<int> outputs;
  } cases[] = {
      {"unseeded", -1, {346, 130, 10982}},
      {"seed 1", 1, {346, 130, 10982}},
      {"seed 0", 0, {0, 346}},
      {"seed 12345", 12345, {15301}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RandomGenerator g;
    // Skipped for the unseeded case, whose starting state must give the same numbers as seed 1.
    if (c.seed >= 0) g.random_seed(static_cast<std::uint16_t>(c.seed));
    for (int expected : c.outputs) EXPECT_EQ(g.random_next(), expected);
  }
}

TEST(Saying, IndexCoversTheWholeTable) {
  // The expected values fit r * 23 / 32768 rounded down: 1424 gives 32752 / 32768, so 0, and 1425
  // gives 32775 / 32768, so 1.
  const std::pair<int, int> cases[] = {{0, 0},     {1424, 0},   {1425, 1},  {7, 0},
                                       {10982, 7}, {15301, 10}, {32767, 22}};
  for (auto [r, index] : cases) EXPECT_EQ(saying_index(r), index) << r;
}

TEST(Saying, BoxAroundTheSayingOfSeed12345) {
  testing::FakeScreen screen;
  RandomGenerator g;
  g.random_seed(12345);
  show_saying(screen.console, g);
  const std::string frame(79, '=');
  EXPECT_EQ(screen.text(),
            "\n" + frame + "\n千代乃の今日の一言  人のふりして我振り回される\n" + frame + "\n");
}

}  // namespace
}  // namespace mekuri
