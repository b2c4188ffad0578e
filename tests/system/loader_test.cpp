#include "system/loader.h"

#include <elf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <vector>

#include "almanac/sky.h"
#include "support.h"

namespace mekuri {
namespace {

namespace fs = std::filesystem;

void write_file(const std::string& path) { std::ofstream(path) << "x"; }

// Each case builds `base/d/m.so` (d mode 0755, the file 0644) and then
// changes one thing; `refused` is the part of the path the reason names.
TEST(ModuleLoader, WhichPathsMayBeLoaded) {
  struct Case {
    const char* what;
    std::function<void(const std::string& base)> change;
    const char* refused;  // nullptr: loaded
  };
  const Case cases[] = {
      {"ours throughout", [](const std::string&) {}, nullptr},
      {"the file writable by its group",
       [](const std::string& b) { chmod((b + "/d/m.so").c_str(), 0664); }, "/d/m.so"},
      {"the file writable by others",
       [](const std::string& b) { chmod((b + "/d/m.so").c_str(), 0646); }, "/d/m.so"},
      {"its folder writable by others",
       [](const std::string& b) { chmod((b + "/d").c_str(), 0777); }, "/d"},
      {"its folder writable by its group",
       [](const std::string& b) { chmod((b + "/d").c_str(), 0775); }, "/d"},
      {"its folder writable by all but sticky",
       [](const std::string& b) { chmod((b + "/d").c_str(), 01777); }, nullptr},
      {"the file another user's",
       [](const std::string& b) { (void)!chown((b + "/d/m.so").c_str(), 65534, 65534); },
       "/d/m.so"},
      {"its folder another user's",
       [](const std::string& b) { (void)!chown((b + "/d").c_str(), 65534, 65534); }, "/d"},
      {"a link to a safe file, taken as that file",
       [](const std::string& b) {
         fs::rename(b + "/d/m.so", b + "/m.so");
         fs::create_symlink(b + "/m.so", b + "/d/m.so");
       },
       nullptr},
      {"a link into a folder others may write",
       [](const std::string& b) {
         fs::create_directory(b + "/open");
         chmod((b + "/open").c_str(), 0777);
         fs::rename(b + "/d/m.so", b + "/open/m.so");
         fs::create_symlink(b + "/open/m.so", b + "/d/m.so");
       },
       "/open"},
      {"a folder, not a file",
       [](const std::string& b) {
         fs::remove(b + "/d/m.so");
         fs::create_directory(b + "/d/m.so");
       },
       "/d/m.so"},
  };
  const bool root = geteuid() == 0;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string base = testing::temp_path("loader-" + std::to_string(n++));
    fs::create_directories(base + "/d");
    chmod(base.c_str(), 0700);
    chmod((base + "/d").c_str(), 0755);
    write_file(base + "/d/m.so");
    chmod((base + "/d/m.so").c_str(), 0644);
    c.change(base);
    const bool needs_root = std::string(c.what).find("another user") != std::string::npos;
    if (needs_root && !root) continue;  // only root can give a file away
    const std::optional<std::string> why = unsafe_to_load(base + "/d/m.so", geteuid());
    if (c.refused == nullptr) {
      EXPECT_FALSE(why) << *why;
    } else {
      ASSERT_TRUE(why);
      EXPECT_EQ(why->rfind(base + c.refused, 0), 0u) << *why;
    }
  }
  EXPECT_TRUE(unsafe_to_load("/nonexistent/m.so", geteuid()));
}

TEST(ModuleLoader, TheFoldersOfTheProgram) {
  const struct {
    const char* program;
    const char* build;
    std::vector<std::string> folders;
  } cases[] = {
      {"/usr/bin/mekuri", "/src/build", {"/usr/lib/mekuri"}},
      {"/src/build/mekuri", "/src/build", {"/src/build"}},
      {"/opt/x/bin/mekuri", "", {"/opt/x/lib/mekuri"}},
      {"/mekuri", "/src/build", {"/lib/mekuri"}},
      {"mekuri", "/src/build", {}},  // no real path: nowhere
      {"", "/src/build", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(module_folders(c.program, c.build), c.folders) << c.program;
  }
}

// The built module loads and hands over the sky; an ELF file without the
// note (any other shared library) and a text file are refused before
// dlopen, and every place tried is named.
TEST(ModuleLoader, TheNoteDecidesBeforeAnyCodeRuns) {
  const std::string folder = testing::temp_path("modules");
  fs::create_directories(folder);
  fs::copy_file(MEKURI_SKY_MODULE, folder + "/sky.so");
  fs::create_symlink("sky.so", folder + "/mekuri-sky.so");
  fs::copy_file(MEKURI_CONFIG_MODULE, folder + "/mekuri-config.so");
  fs::copy_file(MEKURI_FOREIGN_LIBRARY, folder + "/foreign.so");
  write_file(folder + "/text.so");
  SystemLoader loader({folder + "/missing", folder});
  LoadFailure failure;
  // Loaded one after the other, as a run with a configuration file and the
  // page loads them: each hands over its own table (the second was once
  // taken for the first, both opened as the same /proc/self/fd/N). The
  // sky is reached through a link, as a packager may install it.
  const void* config = loader.module_table("mekuri-config.so", "mekuri_config_table", failure);
  ASSERT_NE(config, nullptr) << describe(failure);
  const auto* sky =
      static_cast<const Sky*>(loader.module_table("mekuri-sky.so", "mekuri_sky_table", failure));
  ASSERT_NE(sky, nullptr) << describe(failure);
  EXPECT_NE(static_cast<const void*>(sky), config);
  EXPECT_NEAR(sky->delta_t(2020), linked_sky().delta_t(2020), 1e-9);

  for (const char* name : {"foreign.so", "text.so", "none.so"}) {
    SCOPED_TRACE(name);
    LoadFailure refused;
    refused.what = name;
    EXPECT_EQ(loader.module_table(name, "mekuri_sky_table", refused), nullptr);
    ASSERT_EQ(refused.tried.size(), 2u);
    EXPECT_EQ(refused.tried[0].place, folder + "/missing/" + name);
    EXPECT_EQ(refused.tried[1].place, folder + "/" + name);
    const std::string text = describe(refused);
    EXPECT_NE(text.find(folder + "/missing/" + name), std::string::npos) << text;
  }
  int fd = ::open((folder + "/foreign.so").c_str(), O_RDONLY | O_CLOEXEC);
  std::string why;
  EXPECT_FALSE(module_note_abi(fd, why));
  ::close(fd);
  fd = ::open((folder + "/sky.so").c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_EQ(module_note_abi(fd, why), module_abi);
  ::close(fd);
}

// An ELF file laid out as a case says: a null section, the section names
// and one note, each at its own offset, the section headers last. The
// reader must find the note wherever it lies: in the head of the file, far
// from both the head and the headers, or with the headers at the start.
TEST(ModuleLoader, TheNoteIsFoundWhereverItLies) {
  struct Case {
    const char* what;
    std::size_t note_at, names_at, headers_at;
    const char* section;  // the note's section name
    const char* owner;    // the note's name
    std::uint32_t abi;    // the version it carries
    std::size_t cut_to;   // the file's size; 0: whole
    std::optional<std::uint32_t> read;
  };
  const Case cases[] = {
      {"as the linker lays it out", 0x238, 9000, 9100, ".note.mekuri", "mekuri", module_abi, 0,
       module_abi},
      {"the note far from the head and the headers", 9000, 20000, 40000, ".note.mekuri", "mekuri",
       module_abi, 0, module_abi},
      {"the names far before the headers", 0x238, 100, 20000, ".note.mekuri", "mekuri", module_abi,
       0, module_abi},
      {"the headers inside the head", 2000, 1000, 64, ".note.mekuri", "mekuri", module_abi, 0,
       module_abi},
      {"another version", 0x238, 9000, 9100, ".note.mekuri", "mekuri", module_abi + 1, 0,
       module_abi + 1},
      {"the note in a section of another name", 0x238, 9000, 9100, ".note.other", "mekuri",
       module_abi, 0, std::nullopt},
      {"a note of another owner", 0x238, 9000, 9100, ".note.mekuri", "mekurj", module_abi, 0,
       std::nullopt},
      {"the headers cut off", 0x238, 9000, 9100, ".note.mekuri", "mekuri", module_abi, 9100 + 64,
       std::nullopt},
      {"only the header", 0x238, 9000, 9100, ".note.mekuri", "mekuri", module_abi,
       sizeof(Elf64_Ehdr), std::nullopt},
      {"less than a header", 0x238, 9000, 9100, ".note.mekuri", "mekuri", module_abi, 10,
       std::nullopt},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string names("\0.shstrtab\0", 11);
    const std::size_t note_name = names.size();
    names += c.section;
    names += '\0';
    std::vector<Elf64_Shdr> sections(3);
    sections[1] = {1, SHT_STRTAB, 0, 0, c.names_at, names.size(), 0, 0, 1, 0};
    sections[2] = {static_cast<Elf64_Word>(note_name),
                   SHT_NOTE,
                   SHF_ALLOC,
                   0,
                   c.note_at,
                   sizeof(ModuleNote),
                   0,
                   0,
                   4,
                   0};
    Elf64_Ehdr header{};
    std::memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_ident[EI_CLASS] = ELFCLASS64;
    header.e_shoff = c.headers_at;
    header.e_shentsize = sizeof(Elf64_Shdr);
    header.e_shnum = 3;
    header.e_shstrndx = 1;
    ModuleNote note{sizeof module_note_name, sizeof(std::uint32_t), module_note_type, {}, c.abi};
    std::memcpy(note.name, c.owner, sizeof module_note_name);
    const std::size_t table = sections.size() * sizeof(Elf64_Shdr);
    std::string bytes(
        std::max({c.headers_at + table, c.names_at + names.size(), c.note_at + sizeof note}), '\0');
    auto put = [&](std::size_t at, const void* from, std::size_t size) {
      std::memcpy(bytes.data() + at, from, size);
    };
    put(c.names_at, names.data(), names.size());
    put(c.note_at, &note, sizeof note);
    put(c.headers_at, sections.data(), table);
    put(0, &header, sizeof header);
    if (c.cut_to != 0) bytes.resize(c.cut_to);
    const std::string path = testing::write_temp_file("note-" + std::to_string(n++), bytes);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::string why;
    EXPECT_EQ(module_note_abi(fd, why), c.read);
    if (!c.read) {
      EXPECT_FALSE(why.empty());
    }
    ::close(fd);
  }
}

// The program's loader finds its folders (its real path) only when a module
// is first looked for, and once: a run that loads none never reads the path.
TEST(ModuleLoader, TheFoldersAreFoundOnTheFirstLookOnly) {
  const std::string folder = testing::temp_path("lazy-modules");
  fs::create_directories(folder);
  fs::copy_file(MEKURI_SKY_MODULE, folder + "/mekuri-sky.so");
  int asked = 0;
  SystemLoader loader([&] {
    ++asked;
    return std::vector<std::string>{folder};
  });
  EXPECT_EQ(asked, 0);
  LoadFailure failure;
  EXPECT_EQ(loader.module_table("none.so", "mekuri_sky_table", failure), nullptr);
  ASSERT_EQ(failure.tried.size(), 1u);
  EXPECT_EQ(failure.tried[0].place, folder + "/none.so");
  EXPECT_NE(loader.module_table("mekuri-sky.so", "mekuri_sky_table", failure), nullptr)
      << describe(failure);
  EXPECT_EQ(asked, 1);
}

}  // namespace
}  // namespace mekuri
