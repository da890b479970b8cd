#pragma once
// The plain text form of notes, as list prints them: per note its date and
// time on one line, then its lines indented, then a blank line.

#include <array>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "notes_tool/fd_output.hpp"
#include "notes_tool/note_listing.hpp"

// The text goes out in large blocks; what is held is written when the sink is
// destroyed.
class alignas(64) TextNoteSink : public NoteSink {
 public:
  explicit TextNoteSink(std::ostream& out);
  void note(const ListedNote& note) override;
  std::unique_ptr<NoteSink> part_sink(OutputBlock& part) const override;
  bool put_part(std::string_view bytes) override;
  void flush() override { out_.flush_through(); }

 private:
  // A part's form: every note after a blank line, which put_part drops before
  // the listing's first note.
  explicit TextNoteSink(OutputBlock& part);

  std::unique_ptr<OutputBlock> own_;
  OutputBlock& out_;
  bool first_ = true;
  // The last note's date as put out, "1992-03-15" or "1992-03": the notes of a
  // day come one after another.
  int label_year_ = -1, label_month_ = 0, label_day_ = 0;
  char label_[16] = {};
  std::size_t label_len_ = 0;
};

// Passes on the notes with a line that holds text, regardless of case.
class alignas(64) SearchNoteSink : public NoteSink {
 public:
  // folded_text comes from fold_case_utf8.
  SearchNoteSink(std::u32string folded_text, NoteSink& next);
  // The same passing its notes to a sink of its own.
  SearchNoteSink(std::u32string folded_text, std::unique_ptr<NoteSink> next);
  void note(const ListedNote& note) override;
  bool may_take(const char* lines) const override;
  std::unique_ptr<NoteSink> part_sink(OutputBlock& part) const override;
  bool put_part(std::string_view bytes) override { return next_.put_part(bytes); }
  void flush() override { next_.flush(); }

 private:
  std::u32string text_;
  bool ascii_ = false;       // every code point of text_ below 0x80
  std::string ascii_text_;   // then text_ as bytes
  const std::array<char, 256>& fold_;  // ascii_fold_table
  // The stored lines that may_take last found to hold the text, if it did.
  mutable const char* vouched_ = nullptr;
  std::unique_ptr<NoteSink> own_next_;
  NoteSink& next_;
};
