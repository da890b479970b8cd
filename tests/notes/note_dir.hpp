#pragma once
// A fresh directory for one test's note files, with the real file layer on it.

#include <cstdint>
#include <vector>

#include "notes/file_layer.hpp"
#include "support/scratch_dir.hpp"

using Bytes = std::vector<std::uint8_t>;

class NoteDir : public ScratchDir {
 public:
  NoteDir() : ScratchDir("perpcal-notes") {}
  FileLayer& files() { return files_; }

 private:
  PosixFileLayer files_{fd()};
};
