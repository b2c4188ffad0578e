// The TOML parser as a loadable module: the table of parse_config.

#include "console/loader.h"
#include "driver/config.h"
#include "driver/modules.h"

MEKURI_MODULE_NOTE;

extern "C" __attribute__((visibility("default"))) const mekuri::ConfigTable* mekuri_config_table() {
  static constexpr mekuri::ConfigTable table{mekuri::parse_config};
  return &table;
}
