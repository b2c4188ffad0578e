#include "driver/config.h"

// Formatting, files and exceptions of the library are not used: only its
// parser, on text already read.
#define TOML_EXCEPTIONS 0
#define TOML_ENABLE_FORMATTERS 0
#include <toml++/toml.h>

#include <cstring>

namespace mekuri {

namespace {

std::string at_line(const toml::source_region& where, std::string_view why) {
  std::string out = "config.toml:";
  out += std::to_string(where.begin.line);
  out += ": ";
  out += why;
  return out;
}

// TOML keeps integers and floats as separate types; taking both lets a place be written [35,
// 139.7] as well as [35.0, 139.7].
std::optional<double> number_of(const toml::node* node) {
  if (node == nullptr) return std::nullopt;
  if (const auto* f = node->as_floating_point()) return f->get();
  if (const auto* i = node->as_integer()) return static_cast<double>(i->get());
  return std::nullopt;
}

std::optional<GeoPlace> place_of(const toml::node& node) {
  const toml::array* a = node.as_array();
  if (a == nullptr || a->size() != 2) return std::nullopt;
  const std::optional<double> lat = number_of(a->get(0));
  const std::optional<double> lon = number_of(a->get(1));
  if (!lat || !lon) return std::nullopt;
  const GeoPlace place{*lat, *lon};
  if (!is_valid_place(place)) return std::nullopt;
  return place;
}

// Where toml++ 3.3.0 would go astray, told before it is asked to parse:
// asked whether a character outside ASCII is a space, it reaches code it
// marks unreachable for most of them (U+00E9, U+3042); it asserts that a
// date-time's hour starts with a digit (1979-05-27Tx:0), which without
// NDEBUG aborts and with it is an assumption the optimiser may build on;
// and it has faults of its own on bytes that are no UTF-8. The library asks
// about such a character only outside strings and comments, where TOML
// allows none anyway, and in a multi-line basic string after a backslash,
// so nothing that is read is lost but a text after a line-ending backslash
// that starts with one. The problem names the line and what was seen.
struct Trouble {
  std::size_t line = 0;
  std::string why;
};

// The length of the UTF-8 sequence at `at`, or 0 when none is well formed.
std::size_t sequence_at(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) -> unsigned {
    return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u;
  };
  const unsigned b = byte(at);
  const auto cont = [&](std::size_t i, unsigned lo = 0x80, unsigned hi = 0xBF) {
    return byte(i) >= lo && byte(i) <= hi;
  };
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) return cont(at + 1) ? 2 : 0;
  if (b >= 0xE0 && b <= 0xEF) {
    const unsigned lo = b == 0xE0 ? 0xA0 : 0x80;
    const unsigned hi = b == 0xED ? 0x9F : 0xBF;
    return cont(at + 1, lo, hi) && cont(at + 2) ? 3 : 0;
  }
  if (b >= 0xF0 && b <= 0xF4) {
    const unsigned lo = b == 0xF0 ? 0x90 : 0x80;
    const unsigned hi = b == 0xF4 ? 0x8F : 0xBF;
    return cont(at + 1, lo, hi) && cont(at + 2) && cont(at + 3) ? 4 : 0;
  }
  return 0;
}

std::optional<Trouble> trouble_for_parser(std::string_view text) {
  std::size_t line = 1;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = sequence_at(text, i);
    if (n == 0) return Trouble{line, "Encountered invalid utf-8 sequence"};
    if (text[i] == '\n') ++line;
    i += n;
  }
  const auto seen = [&](std::size_t at) {
    return "saw '" + std::string(text.substr(at, sequence_at(text, at))) + "'";
  };
  const auto is_space = [](char c) { return c == ' ' || c == '\t' || (c >= '\n' && c <= '\r'); };
  const auto ends_value = [&](char c) {
    return is_space(c) || c == ',' || c == ']' || c == '}' || c == '#';
  };
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  const auto starts_key = [&](char k) {
    return digit(k) || (k >= 'A' && k <= 'Z') || (k >= 'a' && k <= 'z') || k == '_' || k == '-' ||
           k == '"' || k == '\'';
  };
  line = 1;
  std::size_t i = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  // The brackets and braces a value is in, and whether what comes is the
  // first of a line outside them.
  std::string open;
  bool statement_starts = true;
  // Counts the lines of what is passed over.
  const auto pass = [&](std::size_t to) {
    for (; i < to && i < text.size(); ++i) {
      if (text[i] == '\n') ++line;
    }
  };
  while (i < text.size()) {
    const char c = text[i];
    const bool starts = statement_starts;
    if (c == '\n') {
      statement_starts = open.empty();
    } else if (c != ' ' && c != '\t' && c != '\r') {
      statement_starts = false;
    }
    if (static_cast<unsigned char>(c) >= 0x80) return Trouble{line, seen(i) + " outside a string"};
    if (c == '#') {
      const std::size_t end = text.find('\n', i);
      pass(end == std::string_view::npos ? text.size() : end);
    } else if (c == '"' || c == '\'') {
      const bool multi_line = text.substr(i, 3) == std::string_view(c == '"' ? "\"\"\"" : "'''");
      const std::string_view close = multi_line ? text.substr(i, 3) : text.substr(i, 1);
      pass(i + close.size());
      while (i < text.size() && !text.substr(i).starts_with(close)) {
        if (!multi_line && text[i] == '\n') break;
        if (c == '"' && text[i] == '\\') {
          pass(i + 1);
          if (i >= text.size()) break;
          if (multi_line && static_cast<unsigned char>(text[i]) >= 0x80) {
            return Trouble{line, seen(i) + " after a backslash"};
          }
          if (multi_line && is_space(text[i])) {
            while (i < text.size() && is_space(text[i])) pass(i + 1);
            if (i < text.size() && static_cast<unsigned char>(text[i]) >= 0x80) {
              return Trouble{line, seen(i) + " after a line-ending backslash"};
            }
            continue;
          }
        }
        pass(i + 1);
      }
      pass(i + close.size());
      // A multi-line string may end in one or two of its quotes more.
      for (int more = 0; multi_line && more < 2 && i < text.size() && text[i] == c; ++more) {
        pass(i + 1);
      }
    } else if ((digit(c) || c == '+' || c == '-') &&
               (i == 0 || ends_value(text[i - 1]) || std::strchr("=[{,", text[i - 1]) != nullptr)) {
      // A value as the library scans it to tell its type (a key that starts
      // with a digit is looked at too, as nothing is lost by it): a
      // date-time is one with a colon, and its hour must start right after
      // the 'T'. Its brackets and strings are then read as any others.
      std::size_t end = i;
      while (end < text.size() && !ends_value(text[end])) {
        if (static_cast<unsigned char>(text[end]) >= 0x80) {
          return Trouble{line, seen(end) + " outside a string"};
        }
        // The library reads on through a quote, which no number, date or
        // bare key holds.
        if (text[end] == '"' || text[end] == '\'') return Trouble{line, seen(end) + " in a value"};
        ++end;
      }
      const std::string_view value = text.substr(i, end - i);
      if (value.find(':') != std::string_view::npos) {
        for (std::size_t t = 0; t < value.size(); ++t) {
          if ((value[t] != 'T' && value[t] != 't') ||
              (t + 1 < value.size() && digit(value[t + 1]))) {
            continue;
          }
          return Trouble{line,
                         "expected an hour after '" + std::string(1, value[t]) + "', " +
                             (t + 1 == value.size() ? "saw the value's end" : seen(i + t + 1))};
        }
      }
      // Ten characters with the minuses of a date, a space and a digit are
      // looked at as a date-time, and the library reads on past the digit
      // without looking (TOML has no value of that shape).
      std::string date;
      for (char d : value) {
        if (d != '_') date += d;
      }
      if (date.size() == 10 && date[4] == '-' && date[7] == '-' && end + 2 < text.size() &&
          text[end] == ' ' && digit(text[end + 1]) && ends_value(text[end + 2])) {
        return Trouble{line, "expected a time after the date, " + seen(end + 2)};
      }
      pass(i + 1);
    } else if (c == '[' && open.empty() && starts) {
      // A table's header: the library takes what follows its brackets
      // for the start of a key without looking.
      std::size_t k = i + 1;
      const auto spaces = [&] {
        while (k < text.size() && (text[k] == ' ' || text[k] == '\t')) ++k;
      };
      spaces();
      if (k < text.size() && text[k] == '[' && k == i + 1) {
        ++k;
        spaces();
      }
      if (k < text.size() && !starts_key(text[k]) && text[k] != ']') {
        return Trouble{line, "expected a key after '[', " + seen(k)};
      }
      open += c;
      pass(i + 1);
    } else {
      // In an array, the library takes a brace for the start of a value.
      if (c == '}' && open.ends_with('[')) return Trouble{line, "expected a value, saw '}'"};
      if (c == '[' || c == '{') open += c;
      if ((c == ']' || c == '}') && !open.empty()) open.pop_back();
      pass(i + 1);
    }
  }
  return std::nullopt;
}

// Dropping only the "~" keeps the slash: "~/a.ics" with home "/home/u" becomes "/home/u/a.ics". A
// form like "~name/a.ics" stays as written, and so does every path when home is empty.
std::string expand_home(const std::string& path, const std::string& home) {
  if (path.rfind("~/", 0) == 0 && !home.empty()) return home + path.substr(1);
  return path;
}

// Minutes before an entry: one number or a list of them, within a day.
bool lead_minutes_of(const toml::node& node, std::vector<int>& out) {
  std::vector<int> leads;
  auto take = [&](const toml::node& n) {
    const auto* i = n.as_integer();
    if (i == nullptr || i->get() < 0 || i->get() > 1440) return false;
    leads.push_back(static_cast<int>(i->get()));
    return true;
  };
  if (const toml::array* list = node.as_array()) {
    if (list->empty()) return false;
    for (const toml::node& item : *list) {
      if (!take(item)) return false;
    }
  } else if (!take(node)) {
    return false;
  }
  out = std::move(leads);
  return true;
}

// A program and its first arguments, run without a shell.
bool command_of(const toml::node& node, std::vector<std::string>& out) {
  std::vector<std::string> argv;
  if (const toml::array* list = node.as_array()) {
    for (const toml::node& item : *list) {
      const std::optional<std::string> arg = item.value<std::string>();
      if (!arg) return false;
      argv.push_back(*arg);
    }
  } else if (const std::optional<std::string> program = node.value<std::string>()) {
    argv.push_back(*program);
  }
  if (argv.empty() || argv.front().empty()) return false;
  out = std::move(argv);
  return true;
}

}  // namespace

ConfigFile parse_config(std::string_view text, const std::string& home) {
  ConfigFile config;
  if (const std::optional<Trouble> trouble = trouble_for_parser(text)) {
    config.problems.push_back("config.toml:" + std::to_string(trouble->line) +
                              ": TOML として読めないから、使わないわ（" + trouble->why + "）。");
    return config;
  }
  toml::parse_result parsed = toml::parse(text, std::string_view("config.toml"));
  if (!parsed) {
    const toml::parse_error& error = parsed.error();
    config.problems.push_back(at_line(
        error.source(),
        "TOML として読めないから、使わないわ（" + std::string(error.description()) + "）。"));
    return config;
  }
  for (const auto& entry : parsed.table()) {
    // Named apart: a lambda may not capture a structured binding in every
    // compiler this builds with.
    const toml::key& key = entry.first;
    const toml::node& node = entry.second;
    const std::string_view name = key.str();
    auto bad = [&](std::string_view expected) {
      config.problems.push_back(at_line(node.source(), std::string(name) + " には " +
                                                           std::string(expected) +
                                                           " を書いてね。この行は使わないわ。"));
    };
    if (name == "almanac") {
      if (const auto* b = node.as_boolean()) {
        config.almanac = b->get();
      } else {
        bad("true か false");
      }
    } else if (name == "place") {
      if (std::optional<GeoPlace> place = place_of(node)) {
        config.place = place;
      } else {
        bad("[緯度, 経度]（度で、北と東が正）");
      }
    } else if (name == "holidays") {
      const std::optional<std::string_view> value = node.value<std::string_view>();
      if (const std::optional<HolidaySource> source = holiday_source_named(value.value_or(""))) {
        config.holidays = source;
      } else {
        bad(names_listed(holiday_names, "\""));
      }
    } else if (name == "color") {
      const std::optional<std::string_view> value = node.value<std::string_view>();
      if (const std::optional<ColorWhen> when = color_when_named(value.value_or(""))) {
        config.color = when;
      } else {
        bad(names_listed(color_names, "\""));
      }
    } else if (name == "calendars") {
      const toml::array* list = node.as_array();
      std::vector<std::string> paths;
      bool all_text = list != nullptr;
      if (list != nullptr) {
        for (const toml::node& item : *list) {
          const std::optional<std::string> path = item.value<std::string>();
          if (!path || path->empty()) {
            all_text = false;
            break;
          }
          paths.push_back(expand_home(*path, home));
        }
      }
      if (all_text) {
        config.calendars = std::move(paths);
      } else {
        bad("ファイルの名前の並び（[\"~/a.ics\", ...]）");
      }
    } else if (name == "notify_before") {
      if (!lead_minutes_of(node, config.notify_before))
        bad("分の数か、その並び（0 から 1440、[10, 0]）");
    } else if (name == "notify_command") {
      if (!command_of(node, config.notify_command))
        bad("プログラムの名前か、引数の並び（[\"notify-send\", \"-a\", \"mekuri\"]）");
    } else {
      config.problems.push_back(at_line(
          node.source(), "「" + std::string(name) + "」という設定は知らないわ。使わないわよ。"));
    }
  }
  return config;
}

}  // namespace mekuri
