#pragma once
// Other programs: the editor, and whether a command is there to start.

#include <string>
#include <vector>

namespace mekuri {

// Runs `editor` on `path` as git and crontab do, `sh -c '$EDITOR "$@"'`: the
// editor's text is the user's own command, the path only ever an argument.
// Waits for it with SIGINT and SIGQUIT ignored, as system() does, and gives
// its exit status (127 when it could not be started).
int run_editor(const std::string& editor, const std::string& path);

// Starts `argv` (argv[0] found on $PATH) without a shell and without
// waiting for it, its signal mask the default one; false when it could not
// be started. Children that have ended are reaped on the next call.
bool start_program(const std::vector<std::string>& argv);

// Whether a command of that name is found on $PATH.
bool command_on_path(const char* name);

}  // namespace mekuri
