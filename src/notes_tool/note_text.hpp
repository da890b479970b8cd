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
// True when the stored bytes show nothing but blanks (or zeros).
bool note_text_blank(const char* bytes, std::size_t len);
// Appends value in decimal with at least width digits, zeros in front.
void append_decimal(std::string& out, long long value, int width = 0);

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

// The code point of the UTF-8 sequence at text[at] and its length in bytes;
// false when no valid sequence starts there.
bool decode_utf8_at(std::string_view text, std::size_t at, char32_t& code_point,
                    std::size_t& length);
