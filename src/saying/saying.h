#pragma once
// The saying of the day: a framed box with one of 23 sayings, picked by a
// small linear congruential generator seeded from the clock.

#include <cstdint>
#include <string_view>

namespace mekuri {

class Console;

class RandomGenerator {
 public:
  void random_seed(std::uint16_t seed) { random_state_ = seed; }
  int random_next();

 private:
  std::uint32_t random_state_ = 1;
};

inline constexpr int saying_count = 23;
std::string_view saying_text(int index);
int saying_index(int random_output);

// Draws the box with the saying the generator picks.
void show_saying(Console& console, RandomGenerator& random);

}  // namespace mekuri
