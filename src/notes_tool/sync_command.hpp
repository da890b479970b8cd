#pragma once
// perpcal-notes sync DIR: keeps the vdir DIR and the note files in step, both
// ways, remembering in the state file what both held at the last run.

#include <ctime>
#include <ostream>

#include "notes/file_layer.hpp"
#include "notes_tool/tool_options.hpp"

// dir_fd is the folder of the note files. Returns the tool's exit status: 0
// when both sides match at the end, 1 on a conflict, a skipped or cut event, a
// failure or the safety stop, each named on err. files, when given, is used for
// the note files in place of the real ones.
int run_sync(int dir_fd, const ToolOptions& options, std::ostream& out, std::ostream& err,
             std::time_t now, FileLayer* files = nullptr);
