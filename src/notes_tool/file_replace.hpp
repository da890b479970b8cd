#pragma once
// A file replaced whole or not at all: the new bytes go to a temporary name
// beside it, are flushed, renamed over the old name, and the folder is flushed,
// so that a crash at any point leaves either the old file or the new one.

#include <string>
#include <string_view>

#include <sys/stat.h>

// Replaces `name` in the folder `dir_fd` with `bytes`, written first as `temp`
// (a leftover of a stopped run is removed first; on failure the new one is).
// A new file gets `mode` less the umask; `written`, when given, receives its
// status. Returns 0 or errno.
int replace_file_at(int dir_fd, const std::string& temp, const std::string& name,
                    std::string_view bytes, mode_t mode, struct stat* written = nullptr);
