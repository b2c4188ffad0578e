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
    } else {
      config.problems.push_back(at_line(
          node.source(), "「" + std::string(name) + "」という設定は知らないわ。使わないわよ。"));
    }
  }
  return config;
}

}  // namespace mekuri
