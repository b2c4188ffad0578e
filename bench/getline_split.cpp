// Yardstick for large schedules: reads the file three times with
// std::getline and splits every line at its first comma.
#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::size_t fields = 0;
  for (int pass = 0; pass < 3; ++pass) {
    std::ifstream in(argv[1]);
    std::string line;
    while (std::getline(in, line)) {
      std::size_t comma = line.find(',');
      if (comma != std::string::npos) fields += comma + (line.size() - comma);
    }
  }
  std::cout << fields << '\n';
  return 0;
}
