#pragma once
// Whether the user's locale is UTF-8, told from its name where the name says
// so: the frames and the keys then need nothing else of the locale, and loading
// it would map its character tables and read its files at every start. Any
// other locale is loaded (its character type only) and asked.

// True when the locale that the variables select for the character type (the
// first set and non-empty of LC_ALL, LC_CTYPE and LANG; null for unset) names
// the UTF-8 code set: "C.UTF-8", "en_GB.utf8", "de_DE.UTF-8@euro".
bool locale_name_says_utf8(const char* lc_all, const char* lc_ctype, const char* lang);
