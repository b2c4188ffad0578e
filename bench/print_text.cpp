// Yardstick for start-up: prints as many bytes as a digest, with iostream,
// and exits. Arguments: the number of bytes.
#include <cstdlib>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
  long bytes = argc > 1 ? std::atol(argv[1]) : 2000;
  const std::string line(79, '=');
  for (long done = 0; done < bytes; done += 80) std::cout << line << '\n';
  return 0;
}
