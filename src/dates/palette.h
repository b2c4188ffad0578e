#pragma once
// The roles a date can be drawn in and the SGR parameters each is written
// with. The colour decision picks the palette; the header and the calendar
// only ever ask it.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace mekuri {

enum class Role { sunday, saturday, holiday, today };

struct Palette {
  // One entry per Role, in its order. An empty entry is not written at all.
  std::array<std::string_view, 4> parameters;
  // Whether a calendar cell in no role still opens and closes with the
  // reset, as the coloured calendar has always been written. Without colour
  // such a cell is plain text: an escape that does nothing would only be
  // noise in a mail or a file.
  bool reset_plain_cells = false;

  constexpr std::string_view operator[](Role role) const {
    return parameters[static_cast<std::size_t>(role)];
  }
};

inline constexpr Palette color_palette{{
                                           "31",  // sunday: red
                                           "36",  // saturday: cyan
                                           "31",  // holiday: red
                                           "7",   // today: reverse video
                                       },
                                       true};

// Without colour, today still stands out in the calendar.
inline constexpr Palette plain_palette{{"", "", "", "7"}};

// The role a day of the week has by itself (0 is Sunday), if any.
constexpr std::optional<Role> weekday_role(int weekday) {
  if (weekday == 0) return Role::sunday;
  if (weekday == 6) return Role::saturday;
  return std::nullopt;
}

// `text` in the role's colour and the attributes reset after it, or `text`
// alone when the role has no parameters.
inline void append_in_role(std::string& out, const Palette& palette, Role role,
                           std::string_view text) {
  const std::string_view parameters = palette[role];
  if (parameters.empty()) {
    out += text;
    return;
  }
  out += "\x1b[";
  out += parameters;
  out += 'm';
  out += text;
  out += "\x1b[m";
}

}  // namespace mekuri
