#pragma once

#include <sys/types.h>
#include <termios.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace oxby::testing {

// The built program running on a pseudo-terminal, driven as a person would: type
// keys, wait for text to appear, read what the screen received.
class PtySession {
 public:
  // Starts `program` in `folder` on a new pseudo-terminal, 80x25 unless told otherwise.
  PtySession(const std::string& program, const std::filesystem::path& folder, int columns = 80, int rows = 25);
  // The same with arguments for the program.
  PtySession(const std::string& program, const std::vector<std::string>& args, const std::filesystem::path& folder);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  void type(std::string_view keys);
  // Reads until `text` has appeared after the previous mark; false if the program
  // ended or stayed silent for `patience_ms` first (a hang, not a timing check).
  bool waitFor(std::string_view text, int patience_ms = 10000);
  // Reads until one of `texts` has appeared after the previous mark; the index of the
  // one that appeared first, or -1 as waitFor's false.
  int waitForAny(std::initializer_list<std::string_view> texts, int patience_ms = 10000);
  // Waits for the program to end; its exit status, or 128 + signal.
  int wait(int patience_ms = 10000);
  void signal(int sig);

  // Everything the terminal received so far.
  const std::string& output() const { return output_; }
  // The terminal's settings now (readable from the controlling side at any time).
  struct termios settings() const;
  // The settings the terminal had before the program changed anything.
  const struct termios& initialSettings() const { return initial_; }

 private:
  PtySession(const std::string& program, const std::vector<std::string>& args, const std::filesystem::path& folder,
             int columns, int rows);
  bool readSome(int patience_ms);

  int master_ = -1;
  pid_t child_ = -1;
  std::string output_;
  std::size_t mark_ = 0;
  struct termios initial_{};
  int status_ = -1;
};

// True when the two settings agree on everything a program may change.
bool sameTerminalSettings(const struct termios& a, const struct termios& b);

}  // namespace oxby::testing
