/*
 * Turns a failed StoreStatus into one line of text and holds it on the screen until a key answers.
 * Failed file operations share one sentence that differs in its verb, other failures bring a
 * sentence of their own, and both forms put the file name between dashes.
 */
#include "pages/note_store_message.hpp"

#include <cstdio>

#include "console/text_run.hpp"

namespace {

// The verb of "Error has occurred while attempting VERB -- FILE --".
const char* attempted(StoreFailure failure) {
  switch (failure) {
    case StoreFailure::open: return "open";
    case StoreFailure::create: return "create";
    case StoreFailure::read: return "read";
    case StoreFailure::write: return "write";
    case StoreFailure::seek: return "seek";
    case StoreFailure::flush: return "flush";
    // Null tells store_message that the failure has no verb and takes the second form.
    default: return nullptr;
  }
}

}  // namespace

void store_message(const StoreStatus& status, char (&message)[STORE_MESSAGE_CHARS]) {
  const char* file = status.file_name ? status.file_name : "";
  if (const char* verb = attempted(status.failure)) {
    std::snprintf(message, sizeof message, "Error has occurred while attempting %s -- %s --", verb,
                  file);
    return;
  }
  const char* what = "";
  switch (status.failure) {
    case StoreFailure::bad_offset: what = "Error has occurred: bad note offset"; break;
    case StoreFailure::bad_link: what = "Error has occurred: bad note link"; break;
    case StoreFailure::in_use: what = "Notes are in use by another copy of the program"; break;
    case StoreFailure::too_large: what = "Error has occurred: note file is full"; break;
    case StoreFailure::removed: what = "Error has occurred: file no longer in the directory"; break;
    default: break;
  }
  // snprintf cuts what does not fit: the longest sentence above has 51 characters and the dashes
  // and blanks add 7, which leaves 12 of the 70 for the file name.
  std::snprintf(message, sizeof message, "%s -- %s --", what, file);
}

void StoreMessages::report(const StoreStatus& status) {
  char message[STORE_MESSAGE_CHARS];
  store_message(status, message);
  last_answer = prompt_and_wait(console_, PROMPT_MESSAGE_MODE, message, STORE_MESSAGE_ROW,
                                STORE_MESSAGE_COL);
}
