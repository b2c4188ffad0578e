#pragma once
// The one loader of code: the program's modules from its own folders, each
// file checked before any of its code can run, and the system's libraries
// by their names.
//
// A module is looked for only in the folders the program's real path gives
// (never argv[0], never a search path of the environment). Before it is
// opened, the file and every folder on its real path, from `/` down, must be
// owned by root or the running user and not writable by group or others,
// except a folder with the sticky bit (/tmp), below which nobody else can
// replace what is ours; the file is then opened without following a link,
// its note (the version of the tables, see console/loader.h) read from it,
// and that same open file handed to dlopen.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "console/loader.h"

namespace mekuri {

// Why the file at `path` may not be loaded by the user `uid`; nothing when
// it may.
std::optional<std::string> unsafe_to_load(const std::string& path, uid_t uid);

// The version a module's note gives, read from the open file `fd`; nothing,
// with `why` set, when the file has no such note or is no ELF file.
std::optional<std::uint32_t> module_note_abi(int fd, std::string& why);

// The folders that may hold the program's modules, in order: the build
// folder when the program is the one built there (`build_folder`, fixed at
// build time), else lib/mekuri beside the folder of the real program.
std::vector<std::string> module_folders(const std::string& real_program,
                                        const std::string& build_folder);

class SystemLoader : public CodeLoader {
 public:
  explicit SystemLoader(std::vector<std::string> folders) : folders_(std::move(folders)) {}
  // The folders found when the first module is looked for: the program's
  // real path (a readlink of /proc/self/exe) costs a run that loads no
  // module a few per cent of its start.
  explicit SystemLoader(std::function<std::vector<std::string>()> find_folders)
      : find_folders_(std::move(find_folders)) {}
  const void* module_table(const std::string& name, const char* symbol,
                           LoadFailure& failure) override;
  bool library_functions(const std::string& soname, const std::vector<const char*>& names,
                         std::vector<void*>& into, LoadFailure& failure) override;

 private:
  struct Loaded {
    const void* table = nullptr;
    std::vector<LoadFailure::Attempt> tried;
  };
  std::vector<std::string> folders_;
  std::function<std::vector<std::string>()> find_folders_;
  std::map<std::string, Loaded> modules_;  // each module is looked for once
};

}  // namespace mekuri
