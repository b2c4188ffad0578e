#include "driver/config.h"

// Formatting, files and exceptions of the library are not used: only its
// parser, on text already read.
#define TOML_EXCEPTIONS 0
#define TOML_ENABLE_FORMATTERS 0
#include <toml++/toml.h>

namespace mekuri {

namespace {

std::string at_line(const toml::source_region& where, std::string_view why) {
  std::string out = "config.toml:";
  out += std::to_string(where.begin.line);
  out += ": ";
  out += why;
  return out;
}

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
