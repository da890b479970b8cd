#pragma once
// The one scratch directory a fuzz process works in: made on first use, removed
// with its files when the process exits.

// An O_DIRECTORY descriptor of the process's scratch directory.
int fuzz_directory_fd();
