#pragma once
// The parts a plain run does without, as modules the program loads on their
// first use: the astronomy (liberfa and the maths library, mapping which
// alone costs a fifth of a plain run's start) and the TOML parser (whose
// static initialisers and relocations cost a tenth). Each module hands over a
// table of its functions through one C function; the run asks its
// CodeLoader for the table and is handed nothing when the module is missing
// or refused. The tests hand over the functions they link.

#include <string>
#include <string_view>

#include "console/loader.h"

namespace mekuri {

struct ConfigFile;
struct Sky;

inline constexpr const char* sky_module = "mekuri-sky.so";
inline constexpr const char* sky_symbol = "mekuri_sky_table";
inline constexpr const char* config_module = "mekuri-config.so";
inline constexpr const char* config_symbol = "mekuri_config_table";

struct ConfigTable {
  ConfigFile (*parse_config)(std::string_view text, const std::string& home);
};

// The sky of its module, or null with `failure` saying why.
const Sky* load_sky(CodeLoader* code, LoadFailure& failure);
// The parser of its module, or null with `failure` saying why.
const ConfigTable* load_config_parser(CodeLoader* code, LoadFailure& failure);

}  // namespace mekuri
