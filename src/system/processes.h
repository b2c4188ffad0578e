#pragma once
// Other programs: the editor, and whether a command is there to start.

#include <string>

namespace mekuri {

// Runs `editor` on `path` as git and crontab do, `sh -c '$EDITOR "$@"'`: the
// editor's text is the user's own command, the path only ever an argument.
// Waits for it with SIGINT and SIGQUIT ignored, as system() does, and gives
// its exit status (127 when it could not be started).
int run_editor(const std::string& editor, const std::string& path);

// Whether a command of that name is found on $PATH.
bool command_on_path(const char* name);

}  // namespace mekuri
