#pragma once
// The plain text form of notes, as list prints them: per note its date and
// time on one line, then its lines indented, then a blank line.

#include <ostream>
#include <string>

#include "notes_tool/note_listing.hpp"

class TextNoteSink : public NoteSink {
 public:
  explicit TextNoteSink(std::ostream& out) : out_(out) {}
  void note(const ListedNote& note) override;

 private:
  std::ostream& out_;
  bool first_ = true;
};

// Passes on the notes with a line that holds text, regardless of case.
class SearchNoteSink : public NoteSink {
 public:
  // folded_text comes from fold_case_utf8.
  SearchNoteSink(std::u32string folded_text, NoteSink& next)
      : text_(std::move(folded_text)), next_(next) {}
  void note(const ListedNote& note) override;

 private:
  std::u32string text_;
  NoteSink& next_;
};
