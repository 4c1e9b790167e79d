#pragma once

#include <string>
#include <string_view>

namespace oxby {

// The text as it can be shown in a message: control bytes, and bytes that are not
// part of a UTF-8 character, are written as \xHH, so that a name or an argument (a
// folder named with escape sequences, bytes from a damaged file) can never reach the
// terminal as an escape sequence or start a line of its own. Every name and argument
// that oxby and its tools put into a message goes through here.
std::string printableText(std::string_view text);

}  // namespace oxby
