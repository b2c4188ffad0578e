/*
 * Gives tests a shared code loader and scratch files, both built on first use: writing a file asks
 * for its path, which creates the process's folder if none exists yet.
 */
#include "support.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "driver/linked_modules.h"
#include "system/loader.h"

namespace mekuri::testing {

CodeLoader& test_code() {
  // Declared before the modules that point to it, so it is destroyed after them.
  static SystemLoader libraries(std::vector<std::string>{});
  static LinkedModules modules(&libraries);
  return modules;
}

namespace {

// One folder for the files of this test process, removed when it ends, so
// that a run leaves nothing behind.
class ScopedFolder {
 public:
  ScopedFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/mekuri-test-XXXXXX";
    // mkdtemp replaces the X's in place, so the pattern becomes the path only after this call.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = pattern;
  }
  ~ScopedFolder() {
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

const std::filesystem::path& folder() {
  static const ScopedFolder scoped;
  return scoped.path();
}

}  // namespace

std::string temp_path(const std::string& name) {
  std::filesystem::path file = folder() / name;
  std::filesystem::create_directories(file.parent_path());
  return file.string();
}

std::string write_temp_file(const std::string& name, const std::string& content) {
  const std::string path = temp_path(name);
  // The temporary stream closes at the end of this statement, before the path is returned.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
  return path;
}

}  // namespace mekuri::testing
