#include "backtest/write/result_files.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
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

#include "console/file_system.h"
#include "support/test_session.h"
#include "table/tool_error.h"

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
  // The lengths where the padding and the length in bits just fit the last block, or
  // just do not, and whole blocks: "abc...zab..." as long as given (sha256sum's
  // digests).
  const std::pair<std::size_t, const char*> lengths[] = {
      {0, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {55, "595615dbe4f0f407ae397d08b4c2cb870cb9b0e11937416f950c5160acf9c005"},
      {56, "784f623b787495078e93ff28a25b581df0584055a7e71d8cd90c454716b92f51"},
      {63, "5ca3e1ef5207490eac01a795e5cc94d59582a5118bf9534665c8668d87aa647c"},
      {64, "2fcd5a0d60e4c941381fcc4e00a4bf8be422c3ddfafb93c809e8d1e2bfffae8e"},
      {119, "faef67da856d6fd9c8d12f9ed0a4fefd3cf0ce085ab43e2907418d457e3c354b"},
      {120, "c9512b08619c19fbb503c7da6b46ef20301e5f7a7a5f43989182398536f5c5c8"},
  };
  for (const auto& [length, digest] : lengths) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text += static_cast<char>('a' + i % 26);
    EXPECT_EQ(sha256Hex(text), digest) << length << " bytes";
  }
}

// A page and a chart name their run in a comment; a CSV file stays as it is, its
// header first, for any reader to open with its defaults.
TEST(ResultFiles, PagesAndChartsNameTheirRunCsvFilesStayPlain) {
  const std::string run = "2026-12-21T03:05:12Z-4242-5f3a9c1e";
  struct Case {
    const char* name;
    std::string bytes;
    std::string stamped;
  };
  const Case cases[] = {
      {"backtest-scores.csv", "model,period\nsp500_3m,all\n", "model,period\nsp500_3m,all\n"},
      // The declaration and the document type must stay first.
      {"backtest-growth.svg", "<?xml version=\"1.0\"?>\n<svg>\n</svg>\n",
       "<?xml version=\"1.0\"?>\n<!-- oxby-backtest run " + run + " -->\n<svg>\n</svg>\n"},
      {"backtest.html", "<!DOCTYPE html>\n<html>\n", "<!DOCTYPE html>\n<!-- oxby-backtest run " + run + " -->\n<html>\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string stamped = stampedWithRun(c.name, c.bytes, run);
    EXPECT_EQ(stamped, c.stamped);
    EXPECT_EQ(runOf(stamped), c.stamped == c.bytes ? "" : run);
    EXPECT_EQ(runOf(c.bytes), "");
  }
  // A CSV file of an older version named its run in a first comment line.
  EXPECT_EQ(runOf("# oxby-backtest run " + run + "\nmodel\n"), run);
  EXPECT_NE(newRunId(), newRunId());
  // The manifest: a header, then each file with its size, checksum and run.
  EXPECT_EQ(manifestText(run, {{"backtest-scores.csv", "abc"}}),
            "file,bytes,sha256,run_id\nbacktest-scores.csv,3,"
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad," + run + "\n");
}

TEST(ResultFiles, OnlyTemporariesOfAStoppedRunAreRemoved) {
  testing::TempDir dir;
  const char* leftovers[] = {".backtest-months.csv.tmp-Ab12Cd", ".backtest.html.tmp-XXXXXX",
                             ".backtest-manifest.csv.tmp-000000", ".backtest-tbond-6m-change.svg.tmp-zzzzzz",
                             ".backtest-coefficients.csv.tmp-a1B2c3"};
  const char* kept[] = {
      ".backtest-months.csv.tmp-Ab12C",    // one letter short
      ".backtest-months.csv.tmp-Ab12Cd7",  // one too many
      ".backtest-months.csv.tmp-Ab12Cd~",  // another file's name
      "backtest-months.csv.tmp-Ab12Cd",    // not hidden
      ".SP500.tmp-Ab12Cd",                 // the program's own
      ".backtest-x.tmp-Ab_2Cd",            // not what the system makes
      // A user's files: no result file has these names.
      ".backtest-my-notes.txt.tmp-abc123",
      ".backtest.tmp-ABCDEF",
      ".backtestfoo.tmp-zzzzzz",
      ".backtest-my-notes.csv.tmp-abc123",
      ".backtest-sp500-24m.svg.tmp-abc123",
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
  EXPECT_EQ(manifest.substr(0, 45), "file,bytes,sha256,run_id\nbacktest-months.csv,");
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
  // Another run with other figures: a CSV file is of its run by its checksum.
  ASSERT_EQ(runTool("-o out --known-lag 3 " + source).status, 0);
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
  // Two moments to kill it: as soon as its first temporary file shows; and once the
  // manifest's temporary, the last one written, shows, as the renames begin.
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

// A page with the size and checksum the manifest lists is still not of its run when it
// names another: a manifest written over files of an earlier run. A manifest of two
// runs is none.
TEST(ResultFiles, AFileOfAnotherRunIsNotOfTheManifestsRun) {
  testing::TempDir dir;
  const ResultFiles files{{"backtest-scores.csv", "model\n"}, {"backtest.html", "<!DOCTYPE html>\n<html>\n"}};
  HostFileSystem host;
  writeResultFiles(host, "out", files, "run-A", "table.csv");
  EXPECT_EQ(wholeRunFault("out"), "");
  ResultFiles asWritten;
  for (const auto& [name, bytes] : files) asWritten.emplace_back(name, contents(std::filesystem::path("out") / name));
  dir.write("out/backtest-manifest.csv", manifestText("run-B", asWritten));
  EXPECT_EQ(wholeRunFault("out"), "backtest.html is of run run-A, not run-B");
  const std::string mixed = manifestText("run-A", {asWritten[0]}) + manifestText("run-B", {asWritten[1]}).substr(25);
  dir.write("out/backtest-manifest.csv", mixed);
  EXPECT_EQ(wholeRunFault("out"), "the manifest is damaged");
}

// The names of every result file that runs write, and what a run leaves in its
// folder: its own files alone, whatever an earlier run with other options wrote.
TEST(ResultFiles, AFolderHoldsTheFilesOfItsLastRunAlone) {
  testing::TempDir dir;
  const std::string table = (kRoot / "data/source/us-monthly.csv").string();
  auto names = [](const char* folder) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
  };
  auto listed = [](const char* folder) {
    std::vector<std::string> found{std::string(kManifestFileName)};
    std::istringstream rows(contents(std::filesystem::path(folder) / std::string(kManifestFileName)));
    for (std::string row; std::getline(rows, row);) {
      if (row.starts_with("backtest")) found.push_back(row.substr(0, row.find(',')));
    }
    std::sort(found.begin(), found.end());
    return found;
  };
  // The whole table refitted writes every file there is.
  ASSERT_EQ(runTool("-o out --refit 240 " + table).status, 0);
  std::vector<std::string> known = resultFileNames();
  std::sort(known.begin(), known.end());
  EXPECT_EQ(names("out"), known);

  // Without --refit the refit's files go; a file of the user's is kept, under a
  // result file's name too when no run wrote it.
  dir.write("out/notes.txt", "mine\n");
  dir.write("out/backtest-refit-vs-fixed.csv", "my own table\n");
  ASSERT_EQ(runTool("-o out " + table).status, 0);
  EXPECT_EQ(wholeRunFault("out"), "");
  std::vector<std::string> expected = listed("out");
  expected.push_back("backtest-refit-vs-fixed.csv");
  expected.push_back("notes.txt");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names("out"), expected);
  EXPECT_FALSE(std::filesystem::exists("out/backtest-coefficients.csv"));
  EXPECT_FALSE(std::filesystem::exists("out/backtest-portfolios-refit.csv"));
  EXPECT_EQ(contents("out/backtest-refit-vs-fixed.csv"), "my own table\n");

  // A shorter history has fewer charts; the older ones go too.
  std::filesystem::remove("out/backtest-refit-vs-fixed.csv");
  std::filesystem::remove("out/notes.txt");
  ASSERT_EQ(runTool("-o out " + (kRoot / "data/1963-1989").string()).status, 0);
  EXPECT_FALSE(std::filesystem::exists("out/backtest-growth-out-of-sample.svg"));
  EXPECT_EQ(names("out"), listed("out"));
}

// A full disk while the new files are written changes nothing: the last run stays
// whole, its manifest included. Only once every file is written in full does the old
// run give way, and a failure after that says the folder holds no whole run.
TEST(ResultFiles, AFailedWriteSaysWhatItChanged) {
  testing::TempDir dir;
  HostFileSystem host;
  const ResultFiles first{{"backtest-months.csv", "month\n1990-01\n"},
                          {"backtest-coefficients.csv", "model\n"},
                          {"backtest.html", "<!DOCTYPE html>\n<html>\n"}};
  writeResultFiles(host, "out", first, "run-A", "table.csv");
  const std::string manifest = contents("out/backtest-manifest.csv");
  const ResultFiles second{{"backtest-months.csv", "month\n1990-02\n"}, {"backtest.html", "<!DOCTYPE html>\n<p>\n"}};
  auto onlyTheFirstRun = [&] {
    EXPECT_EQ(wholeRunFault("out"), "");
    EXPECT_EQ(contents("out/backtest-manifest.csv"), manifest);
    EXPECT_TRUE(std::filesystem::exists("out/backtest-coefficients.csv"));
    for (const auto& entry : std::filesystem::directory_iterator("out")) {
      EXPECT_FALSE(isLeftoverTemporary(entry.path().filename().string())) << entry.path();
    }
  };
  struct Case {
    FileCall call;
    int nth;  // which call of its kind fails
    std::string message;
  };
  const Case cases[] = {
      {FileCall::Write, 1, "cannot write out/backtest-months.csv: No space left on device; nothing was changed"},
      // The manifest's temporary, written last.
      {FileCall::Write, 3, "cannot write out/backtest-manifest.csv: No space left on device; nothing was changed"},
      {FileCall::Fsync, 2, "cannot write out/backtest.html: No space left on device; nothing was changed"},
      {FileCall::Unlink, 1, "cannot remove the old out/backtest-manifest.csv: No space left on device; nothing was changed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    FaultyFileSystem faulty(host);
    faulty.failOn(c.call, ENOSPC, c.nth);
    try {
      writeResultFiles(faulty, "out", second, "run-B", "table.csv");
      ADD_FAILURE() << "no failure";
    } catch (const ToolError& error) {
      EXPECT_EQ(error.message, c.message);
    }
    onlyTheFirstRun();
  }
  // A rename that fails comes after the old manifest and the earlier run's other
  // files are gone.
  FaultyFileSystem faulty(host);
  faulty.failOn(FileCall::Rename, EIO, 2);
  try {
    writeResultFiles(faulty, "out", second, "run-B", "table.csv");
    ADD_FAILURE() << "no failure";
  } catch (const ToolError& error) {
    EXPECT_EQ(error.message,
              "cannot replace out/backtest.html: Input/output error (the files before it were replaced); out holds no "
              "whole run now (its manifest is removed): run the backtest again");
  }
  EXPECT_NE(wholeRunFault("out"), "");
  writeResultFiles(host, "out", second, "run-B", "table.csv");
  EXPECT_EQ(wholeRunFault("out"), "");
  EXPECT_FALSE(std::filesystem::exists("out/backtest-coefficients.csv"));
}

// Starts the tool in the background, its output and errors thrown away.
pid_t startTool(const std::vector<std::string>& arguments) {
  const pid_t child = ::fork();
  if (child == 0) {
    const int devNull = ::open("/dev/null", O_WRONLY);
    ::dup2(devNull, STDOUT_FILENO);
    ::dup2(devNull, STDERR_FILENO);
    std::vector<char*> argv{const_cast<char*>(kTool.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(kTool.c_str(), argv.data());
    ::_exit(127);
  }
  return child;
}

// Two runs into one folder: the second is refused at once, whatever name it gives
// the folder, and names the run that holds it; the first writes a whole run.
TEST(ResultFiles, ASecondRunIntoAFolderInUseIsRefused) {
  testing::TempDir dir;
  const std::string table = (kRoot / "data/source/us-monthly.csv").string();
  const std::string sample = (kRoot / "data/1963-1989").string();
  ASSERT_EQ(runTool("-o out " + sample).status, 0);
  std::filesystem::create_directory_symlink("out", "link");
  for (const char* other : {"out", "./out/", "link"}) {
    SCOPED_TRACE(other);
    const pid_t first = startTool({"-o", "out", "--refit", "240", table});
    ASSERT_GT(first, 0);
    int status = 0;
    bool holds = false;
    while (!holds && ::waitpid(first, &status, WNOHANG) == 0) holds = folderHolder("out") == first;
    ASSERT_TRUE(holds) << "the first run ended before it was seen to hold the folder";
    const ToolRun second = runTool("-o " + std::string(other) + " " + sample);
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.errors, "oxby-backtest: " + std::string(other) + " is being written by another oxby-backtest (pid " +
                                 std::to_string(first) + "); try again when it has ended; nothing was changed\n");
    ASSERT_EQ(::waitpid(first, &status, 0), first);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(wholeRunFault("out"), "");
    EXPECT_TRUE(std::filesystem::exists("out/backtest-coefficients.csv"));  // of the first run
  }
  // Any other program that holds the folder (oxby in its data folder) is named.
  const int held = ::open("out", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  const std::string manifest = contents("out/backtest-manifest.csv");
  std::ifstream comm("/proc/self/comm");
  std::string self;
  std::getline(comm, self);
  const ToolRun refused = runTool("-o out " + sample);
  EXPECT_EQ(refused.errors, "oxby-backtest: out is in use by " + self + " (pid " + std::to_string(::getpid()) +
                                "); try again when it has ended; nothing was changed\n");
  ::close(held);
  EXPECT_EQ(contents("out/backtest-manifest.csv"), manifest);
  EXPECT_EQ(folderHolder("out"), 0);
}

}  // namespace
}  // namespace oxby::backtest
