// Names and arguments in the messages of oxby and its tools reach the terminal only
// as text: a control byte shows as \xHH, so a folder or an option named with escape
// sequences cannot set the window title or the colours, nor start a line of its own.
// Each message is the program's own and nothing else (getopt says nothing).
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_session.h"

namespace oxby {
namespace {

using testing::TempDir;

struct ProgramOutput {
  int status = -1;
  std::string out;
  std::string err;
};

// The program with exactly these arguments (no shell between), in the current folder.
ProgramOutput runProgram(const std::string& program, const std::vector<std::string>& args) {
  const pid_t child = ::fork();
  if (child == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(in, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  int raw = 0;
  ::waitpid(child, &raw, 0);
  ProgramOutput run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = testing::readFile("out.txt");
  run.err = testing::readFile("err.txt");
  return run;
}

const std::string kImport = std::string(OXBY_TOOLS_DIR) + "/oxby-import";
const std::string kBacktest = std::string(OXBY_TOOLS_DIR) + "/oxby-backtest";

// A name that would set the window title and a colour, and put a line of its own on
// the screen; and the same as the messages show it.
const std::string kHostile = "x\x1b]0;owned\x07\x1b[31m\nrm -rf ~ #";
const std::string kShown = "x\\x1B]0;owned\\x07\\x1B[31m\\x0Arm -rf ~ #";

TEST(MessageText, UnknownOptionsAreShownEscapedAndOnlyOnce) {
  TempDir dir;
  struct Case {
    std::string program;
    std::string name;  // as the messages name the program
    std::vector<std::string> args;
    std::string first;  // the first line of standard error
  };
  const std::vector<Case> cases = {
      {OXBY_BINARY, "oxby", {"--" + kHostile}, "unknown option '--" + kShown + "'"},
      {OXBY_BINARY, "oxby", {"-\x1b"}, "unknown option '-\\x1B'"},
      {OXBY_BINARY, "oxby", {kHostile}, "unexpected argument '" + kShown + "'"},
      {kImport, "oxby-import", {"--" + kHostile, "table", "t.sources"}, "unknown option '--" + kShown + "'"},
      {kImport, "oxby-import", {"-\x1b", "table", "t.sources"}, "unknown option '-\\x1B'"},
      {kBacktest, "oxby-backtest", {"--" + kHostile, "."}, "unknown option '--" + kShown + "'"},
      {kBacktest, "oxby-backtest", {"-\x1b", "."}, "unknown option '-\\x1B'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " " + c.first);
    const ProgramOutput run = runProgram(c.program, c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    const std::string expected = c.name + ": " + c.first + "\n";
    EXPECT_EQ(run.err.substr(0, expected.size()), expected) << run.err;
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("\nrm -rf"), std::string::npos) << "no line of its own";
    // The rest is the usage and the pointer to --help; getopt adds nothing.
    EXPECT_EQ(run.err.find(c.name + ": ", 1), std::string::npos) << run.err;
  }
}

TEST(MessageText, TheToolsNameTheFilesTheyWroteEscaped) {
  TempDir dir;
  dir.write("t.csv",
            "month,sp500,prime,tbill,tbond,cpi,unemp,spdivm,sppem\n"
            "2001-01,1366.01,9.05,5.15,5.54,175.10,4.20,1.17,25.30\n"
            "2001-02,1239.94,8.50,4.88,5.45,175.80,4.20,1.27,24.10\n"
            "2001-03,1160.33,8.32,4.42,5.34,176.20,4.30,1.32,22.78\n"
            "2001-04,1249.46,7.80,3.87,5.65,176.90,4.40,1.30,24.50\n"
            "2001-05,1255.82,7.24,3.62,5.78,177.70,4.30,1.26,25.00\n"
            "2001-06,1224.42,6.98,3.49,5.67,178.00,4.50,1.25,25.40\n");
  dir.write("t.sources", "tbill 2001-01.. value rate.csv rate\n");
  dir.write("rate.csv", "DATE,RATE\n2001-01-01,5.15\n2001-02-01,4.88\n");
  ProgramOutput run = runProgram(kImport, {"table", "t.sources", "-o", kHostile});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "wrote " + kShown + "\n  tbill 2001-01..2001-02, 2001-01.. from rate.csv\n");

  run = runProgram(kImport, {"t.csv", "2001-01", "2001-04", kHostile + "-set"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.rfind("wrote " + kShown + "-set: ", 0), 0U) << run.out << run.err;
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << run.out;

  run = runProgram(kImport, {"update", kHostile + "-set", "t.csv"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.rfind(kShown + "-set: added ", 0), 0U) << run.out;
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << run.out;

  if (!std::filesystem::exists(kBacktest)) GTEST_SKIP() << "oxby-backtest is not built";
  run = runProgram(kBacktest, {"-o", kHostile + "-results", std::string(OXBY_SOURCE_DIR) + "/data/1963-1989"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find(" files to " + kShown + "-results\n"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << run.err;
}

// The fatal error advice names the folder escaped; the copy command stays one that
// can be pasted as it stands.
TEST(MessageText, TheFatalErrorAdviceNamesTheFolderEscaped) {
  TempDir dir;
  std::filesystem::create_directory(kHostile);
  std::filesystem::current_path(kHostile);
  dir.write("keys.txt", "\r1\r");
  const std::string command = std::string("'") + OXBY_BINARY + "' < ../keys.txt > ../screen.txt 2> ../advice.txt";
  const int raw = std::system(command.c_str());
  std::filesystem::current_path(dir.path());
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1);
  const std::string advice = dir.read("advice.txt");
  EXPECT_EQ(advice.rfind("oxby: the folder " + dir.path().string() + "/" + kShown + " holds none of the nine", 0), 0U)
      << advice;
  EXPECT_EQ(advice.find('\x1b'), std::string::npos) << advice;
  EXPECT_NE(advice.find("\noxby: start from the newest sample set: cp "), std::string::npos) << advice;
}

}  // namespace
}  // namespace oxby
