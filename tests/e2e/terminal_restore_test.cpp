#include <signal.h>

#include <gtest/gtest.h>

#include "e2e/pty_session.h"
#include "support/test_session.h"

namespace oxby {
namespace {

using testing::PtySession;
using testing::sameTerminalSettings;
using testing::TempDir;

// True when auto-wrap, turned off while the program runs, was turned on again after.
bool autoWrapRestored(const std::string& output) {
  const std::size_t off = output.rfind("\x1b[?7l");
  return off != std::string::npos && output.find("\x1b[?7h", off) != std::string::npos;
}

// The program leaves the terminal exactly as it found it, however it ends: raw mode
// off and auto-wrap on again.
TEST(TerminalRestore, AfterEndOfInputAndAfterSignals) {
  struct Case {
    const char* how;
    const char* keys;  // typed to end it; nullptr: the signal is sent instead
    int status;
    int signal = 0;
  };
  const Case cases[] = {
      {"Ctrl-D", "\x04", 0},
      {"Ctrl-\\", "\x1c", 128 + SIGQUIT},
      {"Ctrl-C", "\x03", 128 + SIGINT},
      {"SIGTERM", nullptr, 128 + SIGTERM, SIGTERM},
      {"SIGHUP", nullptr, 128 + SIGHUP, SIGHUP},
      {"SIGQUIT", nullptr, 128 + SIGQUIT, SIGQUIT},
      {"SIGUSR1", nullptr, 128 + SIGUSR1, SIGUSR1},
  };
  for (const Case& c : cases) {
    TempDir folder;
    PtySession session(OXBY_BINARY, folder.path());
    ASSERT_TRUE(session.waitFor("Press Enter to begin.")) << c.how;
    EXPECT_FALSE(sameTerminalSettings(session.settings(), session.initialSettings())) << c.how << ": raw mode";
    if (c.keys != nullptr) {
      session.type(c.keys);
    } else {
      session.signal(c.signal);
    }
    EXPECT_EQ(session.wait(), c.status) << c.how;
    EXPECT_TRUE(sameTerminalSettings(session.settings(), session.initialSettings())) << c.how;
    EXPECT_TRUE(autoWrapRestored(session.output())) << c.how;
  }
}

TEST(TerminalRestore, LineEditingOnARealTerminal) {
  TempDir folder;
  PtySession session(OXBY_BINARY, folder.path());
  ASSERT_TRUE(session.waitFor("Press Enter to begin."));
  // Typed text is echoed by the program itself; Backspace, Left arrow and Esc erase it.
  session.type("ab");
  ASSERT_TRUE(session.waitFor("ab"));
  session.type("\x7f");
  ASSERT_TRUE(session.waitFor("\b \b"));
  session.type("\x1b[D");
  ASSERT_TRUE(session.waitFor("\b \b"));
  session.type("xyz\x1b");
  ASSERT_TRUE(session.waitFor("xyz\b \b\b \b\b \b"));
  session.type("\x04");
  EXPECT_EQ(session.wait(), 0);
}

}  // namespace
}  // namespace oxby
