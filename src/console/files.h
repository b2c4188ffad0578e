#pragma once
// The files a run reads and makes, behind one narrow door: the program goes
// through the system's files (system/files.h), tests and the fuzzer through
// files in memory, so that no test writes to the disk.

#include <cerrno>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace mekuri {

// Bytes read in order, as a file, a pipe or memory hands them over.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to `n` bytes into `to`: how many, 0 at the end, or -1 with `error`
  // set to the errno that says why.
  virtual long read(char* to, std::size_t n, int& error) = 0;
  // The whole size where it is known before reading (a regular file), else
  // -1: a small file is then read in one block of its own size.
  virtual long long size() const { return -1; }
  // False when the system reports a failure.
  virtual bool close() { return true; }
};

// Bytes in memory, handed over at most `step` at a time: a small step reads
// as a pipe does, whose size is not known either.
class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::string bytes, std::size_t step = 0)
      : bytes_(std::move(bytes)), step_(step) {}
  long read(char* to, std::size_t n, int& error) override;
  long long size() const override {
    return step_ == 0 ? static_cast<long long>(bytes_.size()) : -1;
  }

 private:
  std::string bytes_;
  std::size_t step_;
  std::size_t pos_ = 0;
};

// One name in a folder, as a walk through folders needs it.
struct FolderEntry {
  std::string name;
  bool is_folder = false;  // after symbolic links
};

// One file of a folder, read whole: its bytes, or why not (`error`, the
// errno; or `too_big`, past the size the reader asked for).
struct FolderFile {
  std::string bytes;
  int error = 0;
  bool too_big = false;
};

// What may be opened: only a regular file (a calendar, the configuration, a
// file found rather than named), or also a pipe or a device named for it
// (the schedule file: `mekuri <(grep ...)`, /dev/stdin).
enum class OpenAs { regular, stream };

// The error of a file that is there but is no regular file where only one is
// read (a named pipe, a device): no errno says it.
constexpr int not_regular_file = -1;

// Why a file could not be opened or read: the system's words for an errno,
// the program's own for not_regular_file.
std::string open_error_text(int error);

// The file system as a run sees it.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // A file to read, or nothing with `error` set to the errno that says why
  // (EISDIR for a folder, which opens but is no file; not_regular_file for
  // a pipe or a device opened as `regular`). Opening never waits: a named
  // pipe opened as `stream` is waited on for its writer only as it is read.
  virtual std::unique_ptr<ByteSource> open(const std::string& path, int& error,
                                           OpenAs as = OpenAs::regular) = 0;
  // Whether anything stands at `path`, and whether it is a folder.
  virtual bool exists(const std::string& path) = 0;
  virtual bool is_folder(const std::string& path) = 0;
  // Makes the file at `path` holding `content`, and the folders on the way
  // that are missing (mode 0700). The file appears whole or not at all, and
  // never replaces one that is there already (EEXIST, also when another
  // process made it first). Returns 0, or the errno that says why not.
  virtual int create(const std::string& path, std::string_view content) = 0;
  // The names in the folder at `path` (symbolic links followed), in no
  // order, and in `id` what the folder is (the same folder reached by two
  // ways has one id). Returns 0, or the errno that says why not (ENOTDIR
  // for a file).
  virtual int list_folder(const std::string& path, std::string& id,
                          std::vector<FolderEntry>& entries) {
    (void)path, (void)id, (void)entries;
    return ENOTDIR;
  }
  // Folders are about to be read: the threads that read their files ahead
  // may start now, before whatever would keep a new thread waiting (a
  // library being loaded holds a lock that starting a thread takes).
  virtual void ready_folder_readers() {}
  // Reads the files `names` of the folder at `folder`, each whole and at
  // most `largest` bytes, and hands each to `each` with its index, in the
  // order of `names` and on the caller's thread; only regular files are
  // read. `look`, when given, is first run on each file as it was read
  // (with why not, too), on whichever thread read it: several at once, so
  // it may touch only the file and what is that index's own. Threads that
  // read ahead run `help` between files, and once no file is left to take
  // run it with `wait` until it says there is no more: work that finishes
  // what `look` left, never on the caller's thread (nor at all where
  // nothing reads ahead). By default one after another through open().
  using EachFile = std::function<void(std::size_t, FolderFile&)>;
  // One piece of work done: true; none to be done now (with `wait`, none
  // left at all): false.
  using Help = std::function<bool(bool wait)>;
  virtual void read_folder_files(const std::string& folder, const std::vector<std::string>& names,
                                 long long largest, const EachFile& look, const EachFile& each,
                                 const Help& help = {});
};

// The path of `name` in `folder`.
std::string path_in(const std::string& folder, const std::string& name);

// Reads an opened file whole into `file`, at most `largest` bytes.
void read_whole(ByteSource& source, long long largest, FolderFile& file);

// Files and folders in memory. A path that ends in '/' names a folder.
class MemoryFiles : public FileSystem {
 public:
  std::unique_ptr<ByteSource> open(const std::string& path, int& error,
                                   OpenAs as = OpenAs::regular) override;
  bool exists(const std::string& path) override;
  bool is_folder(const std::string& path) override { return files.count(path + "/") != 0; }
  int create(const std::string& path, std::string_view content) override;
  int list_folder(const std::string& path, std::string& id,
                  std::vector<FolderEntry>& entries) override;

  // Adds or replaces a file.
  void add(const std::string& path, std::string bytes) { files[path] = std::move(bytes); }
  void add_folder(const std::string& path) { files[path + "/"]; }
  // Reads of its files hand over at most this many bytes at a time (0: all).
  std::size_t step = 0;
  std::map<std::string, std::string> files;
  std::map<std::string, int> unreadable;  // path -> errno that opening it gives
  // Files of `files` that stand for a named pipe or a device: read only when
  // opened as a stream.
  std::set<std::string> not_regular;
  // A folder that stands for another one (a symbolic link to it): its path,
  // ending in '/', and the other's.
  std::map<std::string, std::string> links;
};

}  // namespace mekuri
