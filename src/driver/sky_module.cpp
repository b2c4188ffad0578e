// The astronomy as a loadable module: the table of sky.h's functions.

#include "driver/modules.h"

extern "C" __attribute__((visibility("default"))) const mekuri::SkyTable* mekuri_sky_table() {
  static constexpr mekuri::SkyTable table{
      mekuri::module_version,  mekuri::delta_t,          mekuri::sun_longitude,
      mekuri::moon_elongation, mekuri::sun_reaches,      mekuri::new_moon_near,
      mekuri::new_moon_before, mekuri::sun_rise_and_set,
  };
  return &table;
}
