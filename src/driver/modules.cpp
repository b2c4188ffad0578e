/*
 * Asks the loader for a module's table and casts the untyped pointer unchecked, so symbol and type
 * must match.
 */
#include "driver/modules.h"

namespace mekuri {

const Sky* load_sky(CodeLoader* code, LoadFailure& failure) {
  failure.what = std::string("暦を計算するモジュール (") + sky_module + ")";
  // The failure names the module already, even without a loader.
  if (code == nullptr) return nullptr;
  return static_cast<const Sky*>(code->module_table(sky_module, sky_symbol, failure));
}

const ConfigTable* load_config_parser(CodeLoader* code, LoadFailure& failure) {
  failure.what = std::string("設定ファイルを読むモジュール (") + config_module + ")";
  if (code == nullptr) return nullptr;
  return static_cast<const ConfigTable*>(code->module_table(config_module, config_symbol, failure));
}

}  // namespace mekuri
