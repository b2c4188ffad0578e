#pragma once
// The schedule file as one iCalendar document, for any calendar client.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace mekuri {

class ByteSource;
class CodeLoader;
class Console;
class FileSystem;
class ScheduleFile;
class Zone;

// Writes the document to `console`; a line that no list would show is left
// out and its problem told on `errors` as `mekuri: PATH:LINE: ...`.
// The times are in `zone`, whose VTIMEZONE is written from its name
// (floating times when it has none); `now` is the time of the DTSTAMPs.
enum class ExportEnd {
  written,
  no_library,    // the iCalendar library could not be loaded: nothing written
  close_failed,  // written, but the schedule file did not close cleanly
  changed,       // written, but the file changed between its passes (told)
};
// How the work is shared: `workers` threads write the events of blocks of
// about `block_bytes` of the file while the caller reads and one more
// thread hands them on in order; with 0 the caller does it all. The output
// is the same either way.
// A regular file that `files` opens again at `path` is first read in up to
// `first_passes` passes that only hash its lines, in chunks of
// `first_pass_chunk` bytes, into filters of `filter_slots` slots (0: sized
// from the file); the tables of repeated lines then keep only the lines
// these could not rule out. Without `files` (or for a pipe) every line is
// kept there.
struct ExportWork {
  int workers = -1;  // as the machine has threads (export_workers())
  std::size_t block_bytes = 64 * 1024;
  int first_passes = 2;
  std::size_t filter_slots = 0;
  std::size_t first_pass_chunk = 256 * 1024;
};
ExportEnd export_schedule(ScheduleFile& file, const std::string& path, const Zone& zone,
                          std::time_t now, CodeLoader* code, FileSystem* files, Console& console,
                          Console& errors, const ExportWork& work = {});
// The hashes of the lines of `source`, in order of their values, as the
// first passes see them in chunks of `chunk` bytes on `workers` threads:
// every line an export of it writes must be among them (its UID's hash).
std::vector<std::uint64_t> first_pass_hashes(ByteSource& source, int workers, std::size_t chunk);
// The machine's threads up to eight, or 0 on a machine of one.
int export_workers();

}  // namespace mekuri
