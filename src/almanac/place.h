#pragma once
// A place on the Earth, for the times of sunrise and sunset.

namespace mekuri {

struct GeoPlace {
  double latitude = 0;   // degrees, north positive
  double longitude = 0;  // degrees, east positive
};

// The point the national observatory gives its Tokyo times for:
// 35°39′27.7″N, 139°44′29.3″E.
inline constexpr GeoPlace tokyo{35 + 39 / 60.0 + 27.7 / 3600.0, 139 + 44 / 60.0 + 29.3 / 3600.0};

inline bool is_valid_place(const GeoPlace& p) {
  return p.latitude >= -90 && p.latitude <= 90 && p.longitude >= -180 && p.longitude <= 180;
}

}  // namespace mekuri
