/*
 * Picks the first non-empty locale variable and compares the part between its first dot and any @
 * with utf8, ignoring case and dashes.
 */
#include "terminal/terminal_locale.hpp"

#include <cctype>
#include <cstring>
#include <initializer_list>

bool locale_name_says_utf8(const char* lc_all, const char* lc_ctype, const char* lang) {
  const char* name = nullptr;
  for (const char* value : {lc_all, lc_ctype, lang}) {
    if (value != nullptr && *value != '\0') {
      name = value;
      break;
    }
  }
  if (name == nullptr) return false;
  const char* codeset = std::strchr(name, '.');
  if (codeset == nullptr) return false;
  ++codeset;
  // The code set ends where a modifier begins; its spellings differ in case and dash.
  char letters[8];
  std::size_t n = 0;
  for (const char* p = codeset; *p != '\0' && *p != '@'; ++p) {
    if (*p == '-') continue;
    // A ninth kept character would not fit, and the name is already longer than utf8, so the
    // answer is no.
    if (n == sizeof letters) return false;
    letters[n++] = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
  }
  return n == 4 && std::memcmp(letters, "utf8", 4) == 0;
}
