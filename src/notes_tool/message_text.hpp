#pragma once
// Text from outside (an event's summary, a UID, a time zone name, a file name
// found in a folder) quoted in a message on standard error. Such text may hold
// terminal control sequences or bytes that are not UTF-8; shown as they are,
// they would retitle, recolour or garble the user's terminal.

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

// text with every C0 control, DEL and C1 control as '?' and every byte that
// does not start a valid UTF-8 sequence as U+FFFD, cut after at most
// max_characters characters (never inside one).
std::string message_text(std::string_view text,
                         std::size_t max_characters = std::numeric_limits<std::size_t>::max());
