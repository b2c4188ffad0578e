// The astronomy as a loadable module: the table of sky.h's functions.

#include "almanac/sky.h"
#include "console/loader.h"

MEKURI_MODULE_NOTE;

extern "C" __attribute__((visibility("default"))) const mekuri::Sky* mekuri_sky_table() {
  return &mekuri::linked_sky();
}
