// Fuzzes the terminal description as the backend reads it from a file that
// anyone may put in ~/.terminfo or name by TERMINFO: the input is a compiled
// entry, every capability the backend asks for is read from it and every
// string is expanded over a few parameters; the input is also expanded as one
// parameterized string of its own.
// Checks: no crash, no hang, no sanitizer report; every string read ends
// inside the entry and every expansion inside its buffer.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "terminal/terminfo.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static TerminfoEntry entry;  // 32 KiB: kept out of the harness's stack
  if (entry.parse(data, size)) {
    for (unsigned i = 0; i < 420; ++i) {
      const char* text = entry.string(static_cast<TerminfoString>(i));
      if (text == nullptr) continue;
      const std::size_t len = std::strlen(text);
      if (len >= TERMINFO_ENTRY_BYTES) __builtin_trap();
      const ParameterizedString string(text);
      for (const auto& [a, b] : {std::pair{0, 0}, std::pair{24, 79}, std::pair{-1, 256}}) {
        const Expansion out = string.expand(a, b);
        if (out.ok && (out.len >= EXPANSION_BYTES || std::strlen(out.text) > out.len)) __builtin_trap();
      }
    }
    for (unsigned i = 0; i < 50; ++i) (void)entry.flag(static_cast<TerminfoFlag>(i));
    for (unsigned i = 0; i < 50; ++i) (void)entry.number(static_cast<TerminfoNumber>(i));
  }
  const std::string text(reinterpret_cast<const char*>(data), size);
  const int first = size > 0 ? static_cast<std::int8_t>(data[0]) : 0;
  const Expansion out = expand_terminfo(text.c_str(), first, static_cast<int>(size));
  if (out.ok && out.len >= EXPANSION_BYTES) __builtin_trap();
  return 0;
}
