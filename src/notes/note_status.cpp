/*
 * Maps each failure to words that run on into the file name: bad_link gives "cannot follow a
 * note's link in", then the file.
 */
#include "notes/note_status.hpp"

const char* failed_action(StoreFailure failure) {
  switch (failure) {
    case StoreFailure::none: return "use";
    case StoreFailure::open: return "open";
    case StoreFailure::create: return "create";
    case StoreFailure::read: return "read";
    case StoreFailure::write: return "write";
    case StoreFailure::seek: return "read the length of";
    case StoreFailure::flush: return "flush";
    case StoreFailure::bad_offset: return "follow an index entry into";
    case StoreFailure::bad_link: return "follow a note's link in";
    case StoreFailure::in_use: return "lock";
    case StoreFailure::too_large: return "add a note to";
    case StoreFailure::removed: return "keep";
  }
  // Reached only by a value that is none of the enumerators.
  return "use";
}
