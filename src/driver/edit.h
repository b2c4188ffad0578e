#pragma once
// --edit: the schedule file in the user's editor, started as git and crontab
// start it, then checked as --check does.

#include <string>
#include <string_view>

namespace mekuri {

// What a new schedule file holds: a note on the forms, comments only, so
// that it shows nothing and passes the check.
extern const std::string_view sample_schedule;

// $VISUAL, else $EDITOR (the first set and not empty), else "editor" where
// the system has that command, else "vi".
std::string choose_editor(const char* visual, const char* editor, bool have_editor_command);

}  // namespace mekuri
