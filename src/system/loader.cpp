#include "system/loader.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace mekuri {

namespace {

std::string error_text(int error) { return std::strerror(error); }

// Exactly `size` bytes at `offset`, or false.
bool read_at(int fd, void* to, std::size_t size, off_t offset) {
  auto* bytes = static_cast<char*>(to);
  while (size > 0) {
    const ssize_t n = ::pread(fd, bytes, size, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
    offset += n;
  }
  return true;
}

}  // namespace

namespace {

// Why the file at the real path `real` may not be loaded by `uid`, walking
// it component by component with lstat: a link put in the way after
// realpath() read it shows up as a link, and is refused. `file` is left
// with the file's own lstat.
std::optional<std::string> unsafe_real_path(const std::string& real, uid_t uid, struct stat& file) {
  std::vector<std::string> parts{"/"};
  for (std::size_t at = real.find('/', 1);; at = real.find('/', at + 1)) {
    parts.push_back(real.substr(0, at));
    if (at == std::string::npos) break;
  }
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    const bool last = i + 1 == parts.size();
    struct stat st {};
    if (::lstat(part.c_str(), &st) != 0) return part + ": " + error_text(errno);
    if (S_ISLNK(st.st_mode)) return part + " がシンボリックリンクに変わったから";
    if (st.st_uid != 0 && st.st_uid != uid) {
      return part + " が他のユーザー (uid " + std::to_string(st.st_uid) + ") のものだから";
    }
    const bool others_write = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    if (last) {
      if (!S_ISREG(st.st_mode)) return part + " が普通のファイルではないから";
      if (others_write) return part + " にグループか他のユーザーが書き込めるから";
      file = st;
    } else {
      if (!S_ISDIR(st.st_mode)) return part + " がフォルダではないから";
      if (others_write && (st.st_mode & S_ISVTX) == 0) {
        return part + " にグループか他のユーザーが書き込めるから";
      }
    }
  }
  return std::nullopt;
}

// The real path of `path`, or nothing with `why` set.
std::optional<std::string> real_path_of(const std::string& path, std::string& why) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) {
    why = error_text(errno);
    return std::nullopt;
  }
  std::string real = resolved;
  std::free(resolved);
  return real;
}

}  // namespace

std::optional<std::string> unsafe_to_load(const std::string& path, uid_t uid) {
  std::string why;
  const std::optional<std::string> real = real_path_of(path, why);
  if (!real) return why;
  struct stat file {};
  return unsafe_real_path(*real, uid, file);
}

std::optional<std::uint32_t> module_note_abi(int fd, std::string& why) {
  why = "このシステムの共有ライブラリではないから";
  // Two windows of the file, each read once: its head (the header and,
  // in a module, the note), and its tail, the section headers with what
  // lies just before them (where linkers put the section names).
  char head[4096];
  ssize_t got = 0;
  do {
    got = ::pread(fd, head, sizeof head, 0);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return std::nullopt;
  const auto head_size = static_cast<std::size_t>(got);
  std::vector<char> tail;
  std::uint64_t tail_from = 0;
  auto bytes_at = [&](void* to, std::size_t size, std::uint64_t offset) {
    if (offset <= head_size && size <= head_size - offset) {
      std::memcpy(to, head + offset, size);
      return true;
    }
    if (offset >= tail_from && offset - tail_from <= tail.size() &&
        size <= tail.size() - (offset - tail_from)) {
      std::memcpy(to, tail.data() + (offset - tail_from), size);
      return true;
    }
    return read_at(fd, to, size, static_cast<off_t>(offset));
  };
  Elf64_Ehdr header{};
  if (!bytes_at(&header, sizeof header, 0) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shentsize != sizeof(Elf64_Shdr) ||
      header.e_shstrndx >= header.e_shnum || header.e_shoff > (std::uint64_t{1} << 62)) {
    return std::nullopt;
  }
  // All the section headers at once (at most 65535 of 64 bytes).
  const std::size_t table_size = std::size_t{header.e_shnum} * sizeof(Elf64_Shdr);
  tail_from = header.e_shoff - std::min<std::uint64_t>(header.e_shoff, 4096);
  tail.resize(static_cast<std::size_t>(header.e_shoff - tail_from) + table_size);
  if (!read_at(fd, tail.data(), tail.size(), static_cast<off_t>(tail_from))) return std::nullopt;
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  std::memcpy(sections.data(), tail.data() + (header.e_shoff - tail_from), table_size);
  const Elf64_Shdr& names = sections[header.e_shstrndx];
  if (names.sh_size > (1u << 20)) return std::nullopt;
  std::string table(names.sh_size, '\0');
  if (!bytes_at(table.data(), table.size(), names.sh_offset)) return std::nullopt;
  for (const Elf64_Shdr& s : sections) {
    if (s.sh_type != SHT_NOTE || s.sh_name >= table.size() ||
        std::strcmp(table.c_str() + s.sh_name, ".note.mekuri") != 0) {
      continue;
    }
    ModuleNote note{};
    if (s.sh_size < sizeof note || !bytes_at(&note, sizeof note, s.sh_offset) ||
        note.name_size != sizeof module_note_name || note.desc_size != sizeof note.abi ||
        note.type != module_note_type ||
        std::memcmp(note.name, module_note_name, sizeof module_note_name) != 0) {
      break;
    }
    return note.abi;
  }
  why = "このプログラムのモジュールの印がないから";
  return std::nullopt;
}

std::vector<std::string> module_folders(const std::string& real_program,
                                        const std::string& build_folder) {
  // Without the real path there is no folder of the program's to look in.
  if (real_program.empty() || real_program[0] != '/') return {};
  const std::string folder = real_program.substr(0, real_program.rfind('/'));
  if (!build_folder.empty() && folder == build_folder) return {build_folder};
  return {folder.substr(0, folder.rfind('/')) + "/lib/mekuri"};
}

const void* SystemLoader::module_table(const std::string& name, const char* symbol,
                                       LoadFailure& failure) {
  auto [at, first] = modules_.try_emplace(name);
  Loaded& loaded = at->second;
  if (first) {
    if (find_folders_) {
      folders_ = find_folders_();
      find_folders_ = nullptr;
    }
    for (const std::string& folder : folders_) {
      const std::string path = folder + "/" + name;
      auto refuse = [&](std::string reason) { loaded.tried.push_back({path, std::move(reason)}); };
      // A packager may link a module into the folder: what is checked and
      // opened is the file the link leads to.
      std::string why;
      const std::optional<std::string> real = real_path_of(path, why);
      if (!real) {
        refuse(why);
        continue;
      }
      struct stat st {};
      if (std::optional<std::string> unsafe = unsafe_real_path(*real, ::geteuid(), st)) {
        refuse(*unsafe + "、読み込まないわ");
        continue;
      }
      // The file checked is the file opened, and the file opened the one
      // loaded: dlopen is given this descriptor, not the name again.
      const int fd = ::open(real->c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
      struct stat opened {};
      if (fd < 0 || ::fstat(fd, &opened) != 0 || opened.st_dev != st.st_dev ||
          opened.st_ino != st.st_ino) {
        if (fd >= 0) ::close(fd);
        refuse("調べている間に置き換えられたから、読み込まないわ");
        continue;
      }
      const std::optional<std::uint32_t> abi = module_note_abi(fd, why);
      if (!abi || *abi != module_abi) {
        ::close(fd);
        refuse(abi ? "版 " + std::to_string(*abi) + " のモジュールで、このプログラムは版 " +
                         std::to_string(module_abi) + " だから"
                   : why);
        continue;
      }
      const std::string by_fd = "/proc/self/fd/" + std::to_string(fd);
      void* module = ::dlopen(by_fd.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (module == nullptr) {
        ::close(fd);
        const char* error = ::dlerror();
        refuse(error != nullptr ? error : "dlopen");
        continue;
      }
      // The descriptor stays open as long as the module is loaded: the
      // dynamic loader knows a module by its name, and a second module
      // opened as the same /proc/self/fd/N would be taken for the first.
      auto* get = reinterpret_cast<const void* (*)()>(::dlsym(module, symbol));
      if (get == nullptr) {
        refuse(std::string(symbol) + " がないから");
        continue;
      }
      loaded.table = get();
      break;
    }
  }
  if (loaded.table == nullptr) failure.tried = loaded.tried;
  return loaded.table;
}

bool SystemLoader::library_functions(const std::string& soname,
                                     const std::vector<const char*>& names,
                                     std::vector<void*>& into, LoadFailure& failure) {
  // Its own calls into the libraries it needs are bound as they are made:
  // a run uses few of their thousands of symbols. Never unloaded.
  void* handle = ::dlopen(soname.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    failure.tried.push_back({soname, why != nullptr ? why : "dlopen"});
    return false;
  }
  into.clear();
  for (const char* name : names) {
    void* f = ::dlsym(handle, name);
    if (f == nullptr) {
      failure.tried.push_back({soname, std::string(name) + " がないから"});
      return false;
    }
    into.push_back(f);
  }
  return true;
}

}  // namespace mekuri
