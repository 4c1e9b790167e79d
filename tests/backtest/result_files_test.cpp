#include "backtest/result_files.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_session.h"

namespace oxby::backtest {
namespace {

const std::filesystem::path kRoot = OXBY_SOURCE_DIR;
const std::string kTool = std::string(OXBY_TOOLS_DIR) + "/oxby-backtest";

struct ToolRun {
  int status = -1;
  std::string errors;
};

// Runs the tool in the current folder; `timeout` keeps a tool that waits from
// holding the suite.
ToolRun runTool(const std::string& arguments, const std::string& output = "/dev/null") {
  const std::string command = "timeout 60 " + kTool + " " + arguments + " > " + output + " 2> tool-errors.txt";
  const int status = std::system(command.c_str());
  ToolRun run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in("tool-errors.txt");
  std::ostringstream text;
  text << in.rdbuf();
  run.errors = text.str();
  return run;
}

std::string contents(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The first 120 months of the sample table: long enough for a backtest, quick to run.
void writeShortTable(const std::filesystem::path& file) {
  std::ifstream in(kRoot / "data/source/us-monthly.csv");
  std::ofstream out(file);
  std::string line;
  for (int i = 0; i < 121 && std::getline(in, line); ++i) out << line << '\n';
}

TEST(ResultFiles, Sha256OfKnownTexts) {
  const std::pair<std::string, const char*> cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // 56 bytes: the length no longer fits the last block, which takes a second.
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& [text, digest] : cases) EXPECT_EQ(sha256Hex(text), digest) << text.size() << " bytes";
}

TEST(ResultFiles, EveryKindOfFileNamesItsRun) {
  const std::string run = "2026-12-21T03:05:12Z-4242-5f3a9c1e";
  struct Case {
    const char* name;
    std::string bytes;
    std::string stamped;
  };
  const Case cases[] = {
      {"backtest-scores.csv", "model,period\nsp500_3m,all\n",
       "# oxby-backtest run " + run + "\nmodel,period\nsp500_3m,all\n"},
      // The declaration and the document type must stay first.
      {"backtest-growth.svg", "<?xml version=\"1.0\"?>\n<svg>\n</svg>\n",
       "<?xml version=\"1.0\"?>\n<!-- oxby-backtest run " + run + " -->\n<svg>\n</svg>\n"},
      {"backtest.html", "<!DOCTYPE html>\n<html>\n", "<!DOCTYPE html>\n<!-- oxby-backtest run " + run + " -->\n<html>\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string stamped = stampedWithRun(c.name, c.bytes, run);
    EXPECT_EQ(stamped, c.stamped);
    EXPECT_EQ(runOf(stamped), run);
    EXPECT_EQ(runOf(c.bytes), "");
  }
  EXPECT_NE(newRunId(), newRunId());
}

TEST(ResultFiles, OnlyTemporariesOfAStoppedRunAreRemoved) {
  testing::TempDir dir;
  const char* leftovers[] = {".backtest-months.csv.tmp-Ab12Cd", ".backtest.html.tmp-XXXXXX", ".backtest-manifest.csv.tmp-000000"};
  const char* kept[] = {
      ".backtest-months.csv.tmp-Ab12C",   // one letter short
      ".backtest-months.csv.tmp-Ab12Cd~",  // another file's name
      "backtest-months.csv.tmp-Ab12Cd",   // not hidden
      ".SP500.tmp-Ab12Cd",                // the program's own
      ".backtest-x.tmp-Ab_2Cd",           // not what the system makes
      "backtest-months.csv",
  };
  for (const char* name : leftovers) dir.write(name, "x");
  for (const char* name : kept) dir.write(name, "x");
  std::filesystem::create_directory(".backtest-dir.tmp-abcdef");  // a folder is never a temporary
  dir.write(".backtest-source.csv.tmp-abcdef", "month\n");  // a table given as the source of this run
  removeLeftoverTemporaries(dir.path(), "./.backtest-source.csv.tmp-abcdef");
  for (const char* name : leftovers) EXPECT_FALSE(std::filesystem::exists(name)) << name;
  for (const char* name : kept) EXPECT_TRUE(std::filesystem::exists(name)) << name;
  EXPECT_TRUE(std::filesystem::exists(".backtest-dir.tmp-abcdef"));
  EXPECT_TRUE(std::filesystem::exists(".backtest-source.csv.tmp-abcdef"));
}

// A source that any result file would replace, by whatever name or link it is
// reached, is refused before anything is written, and is left as it was.
TEST(ResultFiles, ASourceAmongTheOutputsIsRefused) {
  testing::TempDir dir;
  writeShortTable("table.csv");
  const std::string table = contents("table.csv");
  std::filesystem::create_directory("out");
  std::filesystem::copy_file("table.csv", "out/backtest-months.csv");
  std::filesystem::create_symlink("out/backtest-months.csv", "link.csv");
  std::filesystem::create_directory("linked");
  std::filesystem::create_hard_link("table.csv", "linked/backtest-scores.csv");
  std::filesystem::copy(kRoot / "data/1963-1989", "folder");
  std::filesystem::create_hard_link("folder/SP500", "folder/backtest.html");
  std::filesystem::copy(kRoot / "data/1963-1989", "clean");
  struct Case {
    const char* arguments;
    const char* refused;  // what the message names as overwritten, empty when the run goes ahead
    const char* by;
  };
  const Case cases[] = {
      {"-o out out/backtest-months.csv", "out/backtest-months.csv", "out/backtest-months.csv"},
      {"-o out out/./backtest-months.csv", "out/./backtest-months.csv", "out/backtest-months.csv"},
      {"-o ./out/ out/backtest-months.csv", "out/backtest-months.csv", "./out/backtest-months.csv"},
      {"-o out link.csv", "link.csv", "out/backtest-months.csv"},
      {"-o linked table.csv", "table.csv", "linked/backtest-scores.csv"},
      {"-o folder folder", "folder/SP500", "folder/backtest.html"},
      // The results may go into the data folder itself.
      {"-o clean clean", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const std::string folder = std::string(c.arguments).substr(3, std::string(c.arguments).find(' ', 3) - 3);
    const ToolRun run = runTool(c.arguments);
    if (*c.refused == '\0') {
      EXPECT_EQ(run.status, 0) << run.errors;
      EXPECT_EQ(wholeRunFault(folder), "");
      continue;
    }
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "oxby-backtest: " + std::string(c.refused) + " would be overwritten by the result file " + c.by +
                              ", which is the same file; choose another folder with -o\n");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(folder) / "backtest-manifest.csv"));
  }
  EXPECT_EQ(contents("table.csv"), table);
  EXPECT_EQ(contents("out/backtest-months.csv"), table);
  EXPECT_EQ(contents("folder/SP500"), contents(kRoot / "data/1963-1989/SP500"));
  EXPECT_EQ(contents("folder/backtest.html"), contents(kRoot / "data/1963-1989/SP500"));
}

// A named pipe is refused at once, as a source and among a folder's data files, in
// the words oxby uses for its own data files.
TEST(ResultFiles, NamedPipesAndUnfinishedSavesAreRefused) {
  testing::TempDir dir;
  ASSERT_EQ(::mkfifo("pipe.csv", 0600), 0);
  std::filesystem::copy(kRoot / "data/1963-1989", "piped");
  std::filesystem::remove("piped/TBILL");
  ASSERT_EQ(::mkfifo("piped/TBILL", 0600), 0);
  std::filesystem::copy(kRoot / "data/1963-1989", "saving");
  dir.write("saving/SAVESET", "");
  const std::pair<const char*, const char*> cases[] = {
      {"-o out pipe.csv", "CSV file pipe.csv: cannot be read: it is not a plain file (a named pipe, a device or a folder)"},
      {"-o out piped",
       "piped/TBILL is not a plain file (a named pipe, a device or a folder); nothing was changed"},
      {"-o out saving",
       "saving holds an unfinished save of the program (SAVESET): start oxby in that folder once to finish it, then run "
       "the backtest again; nothing was changed"},
  };
  for (const auto& [arguments, message] : cases) {
    SCOPED_TRACE(arguments);
    const ToolRun run = runTool(arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "oxby-backtest: " + std::string(message) + "\n");
  }
  EXPECT_FALSE(std::filesystem::exists("out"));
}

TEST(ResultFiles, AFailedWriteToStandardOutputIsAFailure) {
  testing::TempDir dir;
  const std::pair<const char*, const char*> cases[] = {
      {"--help", "oxby-backtest: cannot write the usage to standard output\n"},
      {"--version", "oxby-backtest: cannot write the version to standard output\n"},
      {"-o out " OXBY_SOURCE_DIR "/data/1963-1989", "oxby-backtest: cannot write the table to standard output\n"},
  };
  for (const auto& [arguments, message] : cases) {
    SCOPED_TRACE(arguments);
    const ToolRun run = runTool(arguments, "/dev/full");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, message);
  }
  EXPECT_FALSE(std::filesystem::exists("out"));
}

// What a reader checks: the manifest is there, each file it lists has its size and
// checksum, and each names the manifest's run.
TEST(ResultFiles, AFolderMixingTwoRunsIsToldFromAWholeOne) {
  testing::TempDir dir;
  const std::string source = (kRoot / "data/1963-1989").string();
  ASSERT_EQ(runTool("-o out " + source).status, 0);
  EXPECT_EQ(wholeRunFault("out"), "");
  const std::string manifest = contents("out/backtest-manifest.csv");
  EXPECT_EQ(manifest.substr(0, 20), "# oxby-backtest run ");
  EXPECT_NE(manifest.find("\nfile,bytes,sha256\nbacktest-months.csv,"), std::string::npos);
  // Every file of the run and nothing else, each once.
  std::vector<std::string> listed;
  std::istringstream rows(manifest);
  for (std::string row; std::getline(rows, row);) {
    if (row.starts_with("backtest")) listed.push_back(row.substr(0, row.find(',')));
  }
  std::vector<std::string> present;
  for (const auto& entry : std::filesystem::directory_iterator("out")) present.push_back(entry.path().filename().string());
  present.erase(std::find(present.begin(), present.end(), "backtest-manifest.csv"));
  std::sort(listed.begin(), listed.end());
  std::sort(present.begin(), present.end());
  EXPECT_EQ(listed, present);

  std::filesystem::copy_file("out/backtest-scores.csv", "scores-of-the-first-run.csv");
  ASSERT_EQ(runTool("-o out " + source).status, 0);
  EXPECT_NE(contents("out/backtest-manifest.csv"), manifest);  // another run
  EXPECT_EQ(wholeRunFault("out"), "");
  std::filesystem::copy_file("scores-of-the-first-run.csv", "out/backtest-scores.csv",
                             std::filesystem::copy_options::overwrite_existing);
  EXPECT_EQ(wholeRunFault("out"), "backtest-scores.csv is not the file the manifest lists");
  std::filesystem::remove("out/backtest-manifest.csv");
  EXPECT_NE(wholeRunFault("out").find("no manifest backtest-manifest.csv"), std::string::npos);
}

// Killed while it writes its files, the tool leaves a folder that says it is not
// whole (its manifest is gone before any file is replaced); the next run removes
// what the killed one left and is whole again.
TEST(ResultFiles, AKilledRunLeavesAFolderThatIsNotWhole) {
  testing::TempDir dir;
  const std::string source = (kRoot / "data/source/us-monthly.csv").string();
  ASSERT_EQ(runTool("-o out " + source).status, 0);
  // Two moments to kill it: as soon as its first temporary file shows, before any
  // file is replaced; and once every file is replaced and only the manifest's
  // temporary is being written.
  auto temporariesIn = [](const char* folder, bool manifestOnly) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (isLeftoverTemporary(name) && (!manifestOnly || name.starts_with(".backtest-manifest.csv."))) ++count;
    }
    return count;
  };
  std::array<int, 2> kills{};  // at each moment
  int leftTemporaries = 0;
  for (int attempt = 0; attempt < 40 && std::min(kills[0], kills[1]) < 2; ++attempt) {
    const bool late = attempt % 2 == 1;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const int devNull = ::open("/dev/null", O_WRONLY);
      ::dup2(devNull, STDOUT_FILENO);
      ::dup2(devNull, STDERR_FILENO);
      ::execl(kTool.c_str(), kTool.c_str(), "-o", "out", "--refit", "240", source.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    bool now = false;
    int status = 0;
    while (!now && ::waitpid(child, &status, WNOHANG) == 0) now = temporariesIn("out", late) > 0;
    if (now) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      ++kills[late ? 1 : 0];
      leftTemporaries += temporariesIn("out", false);
      // Unless the kill came after the manifest was in place, the folder is not whole.
      const bool hasManifest = std::filesystem::exists("out/backtest-manifest.csv");
      EXPECT_EQ(wholeRunFault("out").empty(), hasManifest) << (late ? "late" : "early");
    }
    ASSERT_EQ(runTool("-o out " + source).status, 0);
    EXPECT_EQ(temporariesIn("out", false), 0);
    EXPECT_EQ(wholeRunFault("out"), "");
  }
  EXPECT_GT(kills[0], 0);
  EXPECT_GT(kills[1], 0);
  EXPECT_GT(leftTemporaries, 0);
}

}  // namespace
}  // namespace oxby::backtest
