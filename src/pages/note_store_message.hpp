#pragma once
// How the note screen shows what went wrong with the note files: one message on
// the bottom line, held until a key.

#include "console/console.hpp"
#include "notes/note_store.hpp"

// Where note-store messages start on the bottom row (1-based).
inline constexpr int STORE_MESSAGE_ROW = 25;
inline constexpr int STORE_MESSAGE_COL = 10;

// Longest bottom-line message, with its terminator.
inline constexpr int STORE_MESSAGE_CHARS = 71;

// The bottom-line text for a failed status, zero-terminated into message.
void store_message(const StoreStatus& status, char (&message)[STORE_MESSAGE_CHARS]);

// Shows each failure on the bottom line until a key, and keeps the key that
// answered the last one.
class StoreMessages : public StoreReporter {
 public:
  explicit StoreMessages(Console& console) : console_(console) {}
  void report(const StoreStatus& status) override;

  // Scan code of the last key that answered a message or the note screen's
  // prompt (Esc as 0); the note screen hands it back to its caller.
  int last_answer = 0;

 private:
  Console& console_;
};
