#include "support.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace mekuri::testing {

std::string write_temp_file(const std::string& name, const std::string& content) {
  const char* dir = std::getenv("TMPDIR");
  std::filesystem::path base = dir != nullptr && *dir ? dir : "/tmp";
  base /= "mekuri-tests-" + std::to_string(::getpid());
  std::filesystem::create_directories(base);
  std::filesystem::path file = base / name;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
  return file.string();
}

}  // namespace mekuri::testing
