// Yardstick for a run's whole cost: the smallest C++ program that prints,
// linked dynamically against the C++ library as a user's would be.
#include <iostream>

int main() {
  std::cout << "Hello, world!\n";
  return 0;
}
