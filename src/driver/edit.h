#pragma once
// --edit: the schedule file in the user's editor, started as git and crontab
// start it, then checked as --check does.

#include <string>
#include <string_view>

namespace mekuri {

// What a new schedule file holds: a note on the forms, comments only, so
// that it shows nothing and passes the check.
extern const std::string_view sample_schedule;

// Makes the file at `path` with the sample, and the folders on the way that
// are missing (mode 0700). Never opens a file that is there already.
// Returns 0, or the errno that says why not.
int create_sample_schedule(const std::string& path);

// $VISUAL, else $EDITOR (the first set and not empty), else "editor" where
// the system has that command, else "vi".
std::string choose_editor(const char* visual, const char* editor, bool have_editor_command);

}  // namespace mekuri
