/*
 * Reads files whole within a size limit, and keeps a file system in memory on two maps of paths.
 * The default folder read opens each name, passes the source to read_whole, then hands the result
 * to the callbacks, failures included. In memory a folder is a key ending in '/', so lookups,
 * creation and listing work by testing and adding that slash.
 */
#include "console/files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace mekuri {

long MemorySource::read(char* to, std::size_t n, int&) {
  // `pos_` never passes the size, so the subtraction cannot wrap; at the end the count is 0, which
  // callers take as the end.
  std::size_t count = std::min(n, bytes_.size() - pos_);
  if (step_ != 0) count = std::min(count, step_);
  std::memcpy(to, bytes_.data() + pos_, count);
  pos_ += count;
  return static_cast<long>(count);
}

std::string open_error_text(int error) {
  if (error == not_regular_file) {
    return "名前付きパイプやデバイスで、普通のファイルではないから、読まないわ。";
  }
  return std::strerror(error);
}

// "a" and "a/" both give "a/b" for "b"; an empty folder gives "/b".
std::string path_in(const std::string& folder, const std::string& name) {
  return folder + (folder.empty() || folder.back() != '/' ? "/" : "") + name;
}

void read_whole(ByteSource& source, long long largest, FolderFile& file) {
  const long long size = source.size();
  if (size > largest) {
    file.too_big = true;
    return;
  }
  // A file of known size is read to that size, without one more read for
  // its end; one of unknown size in blocks until its end.
  std::size_t have = 0;
  const bool known = size >= 0;
  file.bytes.resize(known ? static_cast<std::size_t>(size) : 64 * 1024);
  for (;;) {
    if (have == file.bytes.size()) {
      if (known) break;
      // A full buffer of unknown size may grow only while `have` is at most `largest`, so the next
      // size is always bigger and no read is asked for 0 bytes, which would look like the end.
      if (static_cast<long long>(have) > largest) {
        file.too_big = true;
        file.bytes = {};
        return;
      }
      // One byte past the limit is enough to prove a file too big: with `largest` 100000 the
      // buffer goes from 65536 to 100001, not 131072.
      file.bytes.resize(
          static_cast<std::size_t>(std::min(static_cast<long long>(have) * 2, largest + 1)));
    }
    int error = 0;
    const long n = source.read(file.bytes.data() + have, file.bytes.size() - have, error);
    if (n < 0) {
      file.error = error;
      file.bytes = {};
      return;
    }
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  // Drops the unused tail, also when a file of known size ended early.
  file.bytes.resize(have);
  // Still needed after the loop: the first block of 64 KiB may itself be larger than `largest`.
  if (static_cast<long long>(have) > largest) {
    file.too_big = true;
    file.bytes = {};
  }
}

void FileSystem::read_folder_files(const std::string& folder, const std::vector<std::string>& names,
                                   long long largest, const EachFile& look, const EachFile& each,
                                   const Help& help) {
  (void)help;
  for (std::size_t i = 0; i < names.size(); ++i) {
    FolderFile file;
    if (std::unique_ptr<ByteSource> source = open(path_in(folder, names[i]), file.error)) {
      read_whole(*source, largest, file);
    }
    if (look) look(i, file);
    each(i, file);
  }
}

std::unique_ptr<ByteSource> MemoryFiles::open(const std::string& path, int& error, OpenAs as) {
  error = 0;
  // Looked up first, so a path listed here fails even if `files` holds it too.
  if (const auto bad = unreadable.find(path); bad != unreadable.end()) {
    error = bad->second;
    return nullptr;
  }
  if (files.count(path + "/") != 0) {
    error = EISDIR;
    return nullptr;
  }
  const auto found = files.find(path);
  if (found == files.end()) {
    error = ENOENT;
    return nullptr;
  }
  if (as == OpenAs::regular && not_regular.count(path) != 0) {
    error = not_regular_file;
    return nullptr;
  }
  return std::make_unique<MemorySource>(found->second, step);
}

bool MemoryFiles::exists(const std::string& path) {
  return files.count(path) != 0 || files.count(path + "/") != 0 || unreadable.count(path) != 0;
}

int MemoryFiles::create(const std::string& path, std::string_view content) {
  // The search starts at 1 to skip a leading slash: "/a/b/c" makes "/a/" and "/a/b/".
  if (exists(path)) return EEXIST;
  // The folders on the way, as the system's files make them.
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (files.count(folder) != 0) return ENOTDIR;
    // Adds an empty entry, or leaves the existing one as it is.
    files[folder + "/"];
  }
  files[path] = std::string(content);
  return 0;
}

int MemoryFiles::list_folder(const std::string& path, std::string& id,
                             std::vector<FolderEntry>& entries) {
  // A link stands for its target, whichever way it is reached.
  std::string folder = path;
  // The bound ends a ring of links.
  for (int hops = 0; hops < 40; ++hops) {
    const auto link = links.find(folder + "/");
    if (link == links.end()) break;
    folder = link->second;
    if (!folder.empty() && folder.back() == '/') folder.pop_back();
  }
  if (files.count(folder + "/") == 0) {
    return files.count(folder) != 0 || unreadable.count(folder) != 0 ? ENOTDIR : ENOENT;
  }
  id = folder;
  entries.clear();
  const std::string prefix = folder + "/";
  auto add = [&](const std::string& key, bool linked) {
    // Skips the folder's own key as well, so `rest` is never empty below.
    if (key.size() <= prefix.size() || key.compare(0, prefix.size(), prefix) != 0) return;
    std::string rest = key.substr(prefix.size());
    const bool is_folder = linked || rest.back() == '/';
    if (rest.back() == '/') rest.pop_back();
    // Only direct children count: under "a/", "a/c/" gives the folder "c", while "a/c/d" is
    // dropped.
    if (rest.find('/') != std::string::npos) return;
    entries.push_back({rest, is_folder});
  };
  for (const auto& [key, bytes] : files) add(key, false);
  for (const auto& [key, target] : links) add(key, true);
  return 0;
}

}  // namespace mekuri
