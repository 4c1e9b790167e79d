/*
 * Words the refusal of a command line and writes text to a descriptor, keeping no state between
 * calls.
 */
#include "console/command_line_words.h"

#include <unistd.h>

#include <cerrno>

#include "console/printable_text.h"

namespace oxby {

std::string refusedOptionName(std::string_view given, int optopt) {
  if (given.starts_with("--")) return std::string(given.substr(0, given.find('=')));
  return "-" + std::string(1, static_cast<char>(optopt));
}

std::string refusedOptionWhy(std::string_view given, int optopt) {
  const std::string name = refusedOptionName(given, optopt);
  // getopt_long leaves optopt 0 for an unknown long option but sets it to a known option's val
  // when a value is refused, so "--bogus=3" falls through to "unknown option '--bogus'".
  if (given.starts_with("--") && given.find('=') != std::string_view::npos && optopt != 0) {
    return "option '" + name + "' takes no value";
  }
  return "unknown option '" + name + "'";
}

std::string refusalText(std::string_view program, std::string_view why, std::string_view usage) {
  // Only `why` is escaped; `usage` must end in its own newline or "Try" joins its last line.
  return std::string(program) + ": " + printableText(std::string(why)) + "\n" + std::string(usage) + "Try '" +
         std::string(program) + " --help' for more information.\n";
}

int writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    // A zero return sets no errno, and retrying could loop forever.
    if (n == 0) return ENOSPC;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

}  // namespace oxby
