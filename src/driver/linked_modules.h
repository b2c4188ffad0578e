#pragma once
// The modules' tables from the functions linked into a test or a fuzz
// target (mekuri_sky, mekuri_config_toml), handed over as the program's
// loader hands over the modules'. Libraries are asked of `libraries`, or
// are missing without one.

#include "almanac/sky.h"
#include "console/loader.h"
#include "driver/config.h"
#include "driver/modules.h"

namespace mekuri {

class LinkedModules : public CodeLoader {
 public:
  explicit LinkedModules(CodeLoader* libraries = nullptr) : libraries_(libraries) {}
  const void* module_table(const std::string& name, const char*, LoadFailure& failure) override {
    static constexpr ConfigTable config{parse_config};
    if (name == sky_module) return &linked_sky();
    if (name == config_module) return &config;
    failure.tried.push_back({name, "no such module"});
    return nullptr;
  }
  bool library_functions(const std::string& soname, const std::vector<const char*>& names,
                         std::vector<void*>& into, LoadFailure& failure) override {
    if (libraries_ != nullptr) return libraries_->library_functions(soname, names, into, failure);
    failure.tried.push_back({soname, "no libraries"});
    return false;
  }

 private:
  CodeLoader* libraries_;
};

}  // namespace mekuri
