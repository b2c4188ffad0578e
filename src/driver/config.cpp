#include "driver/config.h"

#include <cerrno>
#include <cstring>

#include "console/files.h"
#include "console/loader.h"
#include "driver/modules.h"

namespace mekuri {

std::string config_file_path(const std::string& config_home) {
  return config_home.empty() ? std::string() : config_home + "/mekuri/config.toml";
}

ConfigFile read_config(FileSystem& files, const std::string& config_home, const std::string& home,
                       CodeLoader* code) {
  const std::string path = config_file_path(config_home);
  if (path.empty()) return {};
  int error = 0;
  std::unique_ptr<ByteSource> source = files.open(path, error);
  ConfigFile unread;
  if (!source) {
    // No file is no configuration; a file where a folder of the path should
    // be is a mistake the user would want to hear of.
    if (error != ENOENT) {
      unread.problems.push_back(path + ": " + open_error_text(error));
    }
    return unread;
  }
  // A configuration is a few lines; a huge file is a mistake, not one.
  FolderFile file;
  read_whole(*source, 1 << 20, file);
  if (file.error != 0) {
    unread.problems.push_back(path + ": " + std::strerror(file.error));
    return unread;
  }
  if (file.too_big) {
    unread.problems.push_back(path + ": 設定ファイルにしては大きすぎるから、使わないわ。");
    return unread;
  }
  // The digest goes on without the file, as with any file it cannot use.
  LoadFailure failure;
  const ConfigTable* parser = load_config_parser(code, failure);
  if (parser == nullptr) {
    unread.problems.push_back(path + ": " + describe(failure) + "使わないわ。");
    return unread;
  }
  return parser->parse_config(file.bytes, home);
}

void apply_config(const ConfigFile& config, CommandLine& cl) {
  if (config.almanac && !cl.show_almanac) cl.show_almanac = *config.almanac;
  if (config.place && !cl.place) cl.place = config.place;
  if (config.holidays && !cl.holidays_given) cl.holidays = *config.holidays;
  if (config.color && cl.color == ColorWhen::unset) cl.color = *config.color;
}

}  // namespace mekuri
