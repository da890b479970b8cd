#pragma once
// Golden text files: output compared whole with tests/golden/NAME. A mismatch
// names the first line that differs and writes NAME.actual beside the golden
// file; with PERPCAL_UPDATE_GOLDEN=1 in the environment the golden file is
// rewritten instead.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

inline ::testing::AssertionResult matches_text_golden(const std::string& text,
                                                     const std::string& name) {
  const std::string path = std::string(PERPCAL_GOLDEN_DIR) + "/" + name;
  const char* update = std::getenv("PERPCAL_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    return ::testing::AssertionSuccess();
  }
  std::ifstream in(path, std::ios::binary);
  const std::string expected =
      in ? std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}
         : std::string();
  if (in && expected == text) return ::testing::AssertionSuccess();
  std::ofstream(path + ".actual", std::ios::binary | std::ios::trunc) << text;
  if (!in) return ::testing::AssertionFailure() << "no golden file " << path << "; see " << path
                                                << ".actual";
  std::size_t line = 1;
  std::size_t at = 0;
  while (at < expected.size() && at < text.size() && expected[at] == text[at]) {
    if (text[at] == '\n') ++line;
    ++at;
  }
  return ::testing::AssertionFailure() << name << " differs from line " << line << "; see "
                                       << path << ".actual";
}
