#pragma once
// A stored note as text: its bytes (code page 437) turned into UTF-8, its time
// as typed, its lines without trailing blanks, and a case fold for searching.

#include <array>
#include <string>
#include <string_view>

#include "notes/note_format.hpp"

// Code page 437 bytes as UTF-8; a never-typed 0 byte reads as a blank, and
// trailing blanks are dropped.
std::string note_text_utf8(const char* bytes, std::size_t len);
// The same appended to out; returns how many bytes it added.
std::size_t append_note_text_utf8(std::string& out, const char* bytes, std::size_t len);
// The lengths of a note's four lines once trailing blanks (and zeros) are
// dropped, and how many lines are left once trailing empty ones are dropped.
std::size_t note_line_lengths(const NoteRecord& note, std::array<std::size_t, NOTE_LINES>& lengths);
// The length of one stored line (NOTE_LINE_CHARS bytes) without its trailing
// blanks and zeros.
std::size_t note_line_length(const char* line);
// Appends value in decimal with at least width digits, zeros in front.
void append_decimal(std::string& out, long long value, int width = 0);

// The same forms written straight into a caller's buffer, for the output loops
// that put out many notes; each returns the end of what it wrote. A stored
// byte takes at most 3 bytes of UTF-8, and the writes may touch one byte past
// their end: note_utf8_room(n) is room enough for n stored bytes.
constexpr std::size_t note_utf8_room(std::size_t n) { return 3 * n + 1; }
// Every byte as its glyph (0 as a blank), trailing blanks kept.
char* put_utf8(char* out, const char* bytes, std::size_t len);
// The most one stored line's glyphs take.
inline constexpr std::size_t NOTE_LINE_ROOM = note_utf8_room(NOTE_LINE_CHARS);
// A note's four stored lines (NOTE_LINES_CHARS bytes), each as four blanks,
// its glyphs without trailing blanks and a newline, as list shows them; the
// empty lines after the last with text are left out. Writes up to
// NOTE_LINES * (4 + NOTE_LINE_ROOM + 1) bytes.
char* put_indented_lines(char* out, const char* lines);
// As note_time_text: nothing when no time was typed.
char* put_note_time_text(char* out, const NoteRecord& note);
// value in decimal with at least width digits, zeros in front.
char* put_decimal(char* out, unsigned long long value, int width = 0);

// The note's hour and minute fields as typed, each without the blanks around
// it ("10:30", "7:"); empty when nothing was typed.
std::string note_time_text(const NoteRecord& note);

// The four lines as UTF-8, each without trailing blanks.
std::array<std::string, NOTE_LINES> note_lines_utf8(const NoteRecord& note);

// The first line with text, or empty when all four are empty.
std::string first_line_with_text(const std::array<std::string, NOTE_LINES>& lines);

// The hour and minute when both fields hold valid numbers (a blank minute after
// a valid hour reads as 00); false for a blank or malformed time.
bool note_clock_time(const NoteRecord& note, int& hour, int& minute);

// Lower-cases UTF-8 text for a case-insensitive search (ASCII, Latin-1 and
// Greek letters); false when text is not valid UTF-8.
bool fold_case_utf8(std::string_view text, std::u32string& folded);
// A stored line (code page 437) folded as fold_case_utf8 folds its UTF-8 text,
// trailing blanks dropped as note_text_utf8 drops them, into folded (room for
// len code points); returns how many it holds.
std::size_t fold_case_bytes(const char* bytes, std::size_t len, char32_t* folded);
// The same for a search whose text is all ASCII: each folded code point below
// 0x80 as that byte, any other as 0x80, which no ASCII text holds.
std::size_t fold_case_bytes_ascii(const char* bytes, std::size_t len, char* folded);

// That fold of each byte on its own.
const std::array<char, 256>& ascii_fold_table();

// The code point of the UTF-8 sequence at text[at] and its length in bytes;
// false when no valid sequence starts there.
bool decode_utf8_at(std::string_view text, std::size_t at, char32_t& code_point,
                    std::size_t& length);
