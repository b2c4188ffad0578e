#pragma once
// The system's files: descriptors written and read as they come, and the
// file system with its read-ahead of a folder's files.

#include <functional>
#include <memory>
#include <string>

#include "console/console.h"
#include "console/files.h"

namespace mekuri {

class FdSink : public Sink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  bool write(std::string_view bytes) override;
  int error() const { return error_; }

 private:
  int fd_;
  int error_ = 0;
  std::size_t written_ = 0;
};

// An open file descriptor, read as it comes and closed at the end: a file,
// a pipe, a terminal.
class FdSource : public ByteSource {
 public:
  explicit FdSource(int fd, long long size = -1) : fd_(fd), size_(size) {}
  ~FdSource() override { close(); }
  long read(char* to, std::size_t n, int& error) override;
  long long size() const override { return size_; }
  bool close() override;

 private:
  int fd_;
  long long size_;
};

// The system's files.
class SystemFiles : public FileSystem {
 public:
  SystemFiles();
  ~SystemFiles() override;
  SystemFiles(const SystemFiles&) = delete;
  SystemFiles& operator=(const SystemFiles&) = delete;
  std::unique_ptr<ByteSource> open(const std::string& path, int& error,
                                   OpenAs as = OpenAs::regular) override;
  bool exists(const std::string& path) override;
  bool is_folder(const std::string& path) override;
  // Writes a temporary file in the same folder and links it into place:
  // link() never replaces a file, so of two made at once one wins and the
  // other gets EEXIST, and no one sees a file half written.
  int create(const std::string& path, std::string_view content) override;
  int list_folder(const std::string& path, std::string& id,
                  std::vector<FolderEntry>& entries) override;
  // Starts the threads that read folders ahead, kept until the end.
  void ready_folder_readers() override;
  // A few threads read (and look at) the next files while the caller
  // handles one.
  void read_folder_files(const std::string& folder, const std::vector<std::string>& names,
                         long long largest, const EachFile& look, const EachFile& each,
                         const Help& help = {}) override;

 private:
  class ReadAhead;
  class Readers;
  std::unique_ptr<Readers> readers_;
};

}  // namespace mekuri
