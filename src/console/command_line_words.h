#pragma once

#include <string>
#include <string_view>

// What oxby, oxby-import and oxby-backtest say about their command lines, in one form.
namespace oxby {

// The option getopt_long has just refused, as the user wrote it. `given` is the
// element it read: a long option is named up to its '='; a short one may sit inside
// a group (-xh) and is named by its letter, `optopt`.
std::string refusedOptionName(std::string_view given, int optopt);
// Why: "option '--name' takes no value" for a value given to a long option that has
// none, else "unknown option 'NAME'".
std::string refusedOptionWhy(std::string_view given, int optopt);

// What a program says on standard error when its command line is refused (exit
// status 2): "PROGRAM: WHY" with control bytes shown as \xHH, the usage, and
// "Try 'PROGRAM --help' for more information.".
std::string refusalText(std::string_view program, std::string_view why, std::string_view usage);

// Writes every byte of `text` to `fd`: a short write is carried on, an interrupted
// one retried. 0, or the host's errno (ENOSPC for a write that takes nothing), so
// that a full disk or a closed pipe behind standard output never passes for success.
int writeAll(int fd, std::string_view text);

}  // namespace oxby
