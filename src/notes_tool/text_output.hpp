#pragma once
// The plain text form of notes, as list prints them: per note its date and
// time on one line, then its lines indented, then a blank line.

#include <array>
#include <ostream>
#include <string>

#include "notes_tool/fd_output.hpp"
#include "notes_tool/note_listing.hpp"

// The text goes out in large blocks; what is held is written when the sink is
// destroyed.
class TextNoteSink : public NoteSink {
 public:
  explicit TextNoteSink(std::ostream& out) : out_(out) {}
  void note(const ListedNote& note) override;

 private:
  OutputBlock out_;
  bool first_ = true;
  // The last note's date as put out, "1992-03-15" or "1992-03": the notes of a
  // day come one after another.
  int label_year_ = -1, label_month_ = 0, label_day_ = 0;
  char label_[16] = {};
  std::size_t label_len_ = 0;
};

// Passes on the notes with a line that holds text, regardless of case.
class SearchNoteSink : public NoteSink {
 public:
  // folded_text comes from fold_case_utf8.
  SearchNoteSink(std::u32string folded_text, NoteSink& next);
  void note(const ListedNote& note) override;
  bool may_take(const char* lines) const override;

 private:
  std::u32string text_;
  bool ascii_ = false;       // every code point of text_ below 0x80
  std::string ascii_text_;   // then text_ as bytes
  const std::array<char, 256>& fold_;  // ascii_fold_table
  // The stored lines that may_take last found to hold the text, if it did.
  mutable const char* vouched_ = nullptr;
  NoteSink& next_;
};
