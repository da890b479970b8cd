#pragma once
// Notes as one JSON array: per note an object with its date ("1992-03-15", or
// "1992-03" without a day), its time as typed and its four lines.

#include <ostream>
#include <string>
#include <string_view>

#include "notes_tool/note_listing.hpp"

class JsonNoteSink : public NoteSink {
 public:
  explicit JsonNoteSink(std::ostream& out) : out_(out) {}
  void note(const ListedNote& note) override;
  // Closes the array; call once after the last note.
  void finish();

 private:
  std::ostream& out_;
  bool first_ = true;
};

// text (UTF-8) as a JSON string, quotes included.
std::string json_string(std::string_view text);
