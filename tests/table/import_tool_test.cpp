// What oxby-import does with inputs and outputs that are not what they seem: named
// pipes, output that cannot be written, and output names that point at files the
// programs depend on.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "console/file_system.h"
#include "hardening/program_run.h"
#include "store/data_folder.h"
#include "store/input_file.h"
#include "support/test_session.h"
#include "table/folder_files.h"
#include "table/table_output.h"
#include "table/table_sources.h"

namespace oxby {
namespace {

using testing::readFolder;
using testing::runImport;
using testing::TempDir;

// Runs the built tool with standard output sent to `output`; gives its status,
// its messages in err.txt.
int runImportInto(const std::string& args, const std::string& output) {
  const std::string command = std::string(OXBY_TOOLS_DIR) + "/oxby-import " + args + " >" + output + " 2>err.txt";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

constexpr const char* kHeader = "month,sp500,prime,tbill,tbond,cpi,unemp,spdivm,sppem\n";

// Six months of 2001, every value there.
const std::string kTable = std::string(kHeader) +
                           "2001-01,1366.01,9.05,5.15,5.54,175.10,4.20,1.17,25.30\n"
                           "2001-02,1239.94,8.50,4.88,5.45,175.80,4.20,1.27,24.10\n"
                           "2001-03,1160.33,8.32,4.42,5.34,176.20,4.30,1.32,22.78\n"
                           "2001-04,1249.46,7.80,3.87,5.65,176.90,4.40,1.30,24.50\n"
                           "2001-05,1255.82,7.24,3.62,5.78,177.70,4.30,1.26,25.00\n"
                           "2001-06,1224.42,6.98,3.49,5.67,178.00,4.50,1.25,25.40\n";

// A sources file whose one piece reads rate.csv, and the download itself.
const std::string kSources = "tbill 2001-01.. value rate.csv rate\n";
const std::string kRate = "DATE,RATE\n2001-01-01,5.15\n2001-02-01,4.88\n";

// A folder with the table, a data set made from it to April 2001 in "set", and
// the sources file with its download.
struct ImportFolder {
  TempDir dir;
  ImportFolder() {
    dir.write("t.csv", kTable);
    dir.write("t.sources", kSources);
    dir.write("rate.csv", kRate);
    EXPECT_EQ(runImport("t.csv 2001-01 2001-04 set"), 0);
  }
  void makePipe(const std::string& name) const { ASSERT_EQ(::mkfifo((dir.path() / name).c_str(), 0600), 0); }
};

const std::string kNotPlain = std::string(kNotAPlainFile);

// Every form of an option's value, options before or after the operands, and each
// usage error: the error ends in the short usage and a pointer to --help, status 2,
// and nothing on standard output.
TEST(ImportTool, ReadsItsCommandLineTheGnuWay) {
  ImportFolder f;
  std::filesystem::create_directory(f.dir.path() / "newer");
  f.dir.write("newer/rate.csv", "DATE,RATE\n2001-01-01,6.25\n");
  const std::string installed = std::string(kHeader) + "2001-01,,,5.15,,,,,\n2001-02,,,4.88,,,,,\n";
  // The newer download replaces the months it has; the installed file's later month stays.
  const std::string newer = std::string(kHeader) + "2001-01,,,6.25,,,,,\n2001-02,,,4.88,,,,,\n";
  const std::string origin = "  tbill 2001-01..2001-02, 2001-01.. from rate.csv\n";
  const std::string fromNewer =
      "wrote new.csv (read rate.csv from newer, the rest from .)\n  tbill 2001-01..2001-02, 2001-02.. from rate.csv\n";
  struct Written {
    std::string args;
    std::string table;  // what new.csv holds afterwards
    std::string said;
  };
  const Written written[] = {
      {"table t.sources -o new.csv", installed, "wrote new.csv\n" + origin},
      {"table t.sources -onew.csv", installed, "wrote new.csv\n" + origin},
      {"table t.sources --output=new.csv", installed, "wrote new.csv\n" + origin},
      {"table t.sources --output new.csv", installed, "wrote new.csv\n" + origin},
      {"-o new.csv table t.sources", installed, "wrote new.csv\n" + origin},
      {"table t.sources --downloads=newer -o new.csv", newer, fromNewer},
      {"table --downloads newer t.sources --out=new.csv", newer, fromNewer},
      {"table -dnewer -onew.csv t.sources", newer, fromNewer},
      {"-d newer table t.sources -o new.csv", newer, fromNewer},
      {"table t.sources -d set -o new.csv", installed,
       "wrote new.csv (read every download from .: set holds none)\n" + origin +
           "  not used, as no piece of the sources file reads them: set/CPI, set/ISTYR, set/PRIME, set/SP500, "
           "set/SPDIVM, set/SPPEM, set/TBILL, set/TBOND, set/UNEMP\n"},
  };
  for (const Written& c : written) {
    SCOPED_TRACE(c.args);
    std::filesystem::remove(f.dir.path() / "new.csv");
    EXPECT_EQ(runImport(c.args), 0) << f.dir.read("err.txt");
    EXPECT_EQ(f.dir.read("new.csv"), c.table);
    EXPECT_EQ(f.dir.read("out.txt"), c.said);
  }

  for (const std::string args : {"-h", "--help", "--he", "update set t.csv --help"}) {
    SCOPED_TRACE(args);
    EXPECT_EQ(runImport(args), 0);
    EXPECT_EQ(f.dir.read("out.txt").rfind("usage: oxby-import refresh FOLDER [--fill-gaps]", 0), 0U);
    EXPECT_NE(f.dir.read("out.txt").find("/source/us-monthly.sources"), std::string::npos);
    EXPECT_EQ(f.dir.read("err.txt"), "");
  }

  const std::string usage =
      "usage: oxby-import refresh FOLDER [--fill-gaps] [-d DIR] [-s FILE] [-t SECONDS]\n"
      "       oxby-import fetch [DIR] [-s FILE] [-t SECONDS]\n"
      "       oxby-import table SOURCES [--downloads DIR] [-o FILE]\n"
      "       oxby-import update FOLDER TABLE [--fill-gaps]\n"
      "       oxby-import [--fill-gaps] TABLE FIRST-MONTH LAST-MONTH OUT-FOLDER\n"
      "       oxby-import -h | --help | --version\n"
      "Try 'oxby-import --help' for more information.\n";
  const std::pair<std::string, std::string> refused[] = {
      {"", "nothing to do"},
      {"-x table t.sources", "unknown option '-x'"},
      {"table t.sources --refit=240", "unknown option '--refit'"},
      {"update set t.csv --fill-gaps=yes", "option '--fill-gaps' takes no value"},
      {"table t.sources -o", "option '-o' needs a value"},
      {"table t.sources --output", "option '--output' needs a value"},
      {"table t.sources -o ''", "-o needs a file name"},
      {"table t.sources --downloads=", "--downloads needs a folder"},
      {"table t.sources extra", "table takes one sources file"},
      {"table t.sources --fill-gaps", "table writes the gaps as they are; --fill-gaps belongs to update"},
      {"update set t.csv -o new.csv", "-o belongs to table"},
      {"t.csv 2001-01 2001-04 again --downloads newer", "--downloads belongs to table and refresh"},
      {"table t.sources --sources t.sources", "--sources belongs to fetch and refresh"},
      {"update set t.csv --timeout 5", "--timeout belongs to fetch and refresh"},
      {"fetch --timeout 0", "--timeout takes a number of seconds from 1 to 3600, not '0'"},
      {"fetch a b", "fetch takes at most one folder"},
      {"refresh", "refresh takes one data folder"},
      {"update set", "update takes a data folder and a table"},
      {"t.csv 2001-01 again", "expected TABLE FIRST-MONTH LAST-MONTH OUT-FOLDER"},
  };
  for (const auto& [args, why] : refused) {
    SCOPED_TRACE(args);
    EXPECT_EQ(runImport(args), 2);
    EXPECT_EQ(f.dir.read("err.txt"), "oxby-import: " + why + "\n" + usage);
    EXPECT_EQ(f.dir.read("out.txt"), "");
  }

  std::filesystem::remove(f.dir.path() / "new.csv");
  EXPECT_EQ(runImport("table t.sources --downloads nowhere -o new.csv"), 1);
  EXPECT_EQ(f.dir.read("err.txt"), "oxby-import: --downloads nowhere: there is no such folder\n");
  EXPECT_EQ(runImport("table t.sources --downloads rate.csv -o new.csv"), 1);
  EXPECT_EQ(f.dir.read("err.txt"), "oxby-import: --downloads rate.csv: it is not a folder\n");
  EXPECT_FALSE(std::filesystem::exists(f.dir.path() / "new.csv"));
}

// A named pipe is refused at once wherever the tool reads, with the words oxby
// uses for one among its data files; nobody ever writes to these pipes, so a tool
// that opened one to read would never end. One in place of a data file to be
// replaced is refused before anything is written.
TEST(ImportTool, RefusesANamedPipeWhereverItReadsOrWrites) {
  ImportFolder f;
  f.makePipe("pipe");
  f.dir.write("pipe.sources", "tbill 2001-01.. value pipe rate\n");
  std::filesystem::create_directory(f.dir.path() / "piped");
  for (const auto& entry : std::filesystem::directory_iterator(f.dir.path() / "set")) {
    std::filesystem::copy(entry.path(), f.dir.path() / "piped");
  }
  std::filesystem::remove(f.dir.path() / "piped/TBILL");
  f.makePipe("piped/TBILL");
  struct Case {
    std::string args;
    std::string message;
  };
  const Case cases[] = {
      {"pipe 2001-01 2001-04 out", "cannot read pipe: it " + kNotPlain},
      {"update set pipe", "cannot read pipe: it " + kNotPlain},
      {"table pipe", "cannot read pipe: it " + kNotPlain},
      {"table pipe.sources", "cannot read pipe: it " + kNotPlain},
      {"update piped t.csv", "piped/TBILL " + kNotPlain + "; nothing was changed"},
      {"t.csv 2001-01 2001-04 piped",
       "cannot replace piped/TBILL: it is not a plain file (a link, a named pipe, a device or a folder); nothing was "
       "changed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(runImport(c.args), 1);
    EXPECT_EQ(f.dir.read("err.txt"), "oxby-import: " + c.message + "\n");
    EXPECT_EQ(f.dir.read("out.txt"), "");
  }
  EXPECT_FALSE(std::filesystem::exists(f.dir.path() / "out"));
}

// Output that cannot be written is a failure with a message, whichever command
// wrote it: a table cut short by a full disk must not pass for a whole one.
TEST(ImportTool, OutputThatCannotBeWrittenIsAFailure) {
  ImportFolder f;
  const std::string full = "oxby-import: cannot write to standard output: No space left on device";
  const std::string written = full + " (the files were written all the same)";
  const std::pair<std::string, std::string> cases[] = {
      {"table t.sources", full},
      {"--help", full},
      {"--version", full},
      {"table t.sources -o new.csv", written},
      {"update set t.csv", written},
      {"update set t.csv", full},  // nothing left to add
      {"t.csv 2001-01 2001-04 again", written},
  };
  for (const auto& [args, message] : cases) {
    SCOPED_TRACE(args);
    EXPECT_EQ(runImportInto(args, "/dev/full"), 1);
    EXPECT_EQ(f.dir.read("err.txt"), message + "\n");
  }
}

// A table written with -o goes through a temporary that is synced before its rename
// and the folder is synced after it; a failure at any step leaves the old file and
// no temporary.
TEST(ImportTool, TheTableFileIsWrittenWholeOrNotAtAll) {
  const std::vector<std::pair<std::string, std::string>> files = {{"t.csv", kTable}};
  {
    TempDir dir;
    HostFileSystem host;
    FaultyFileSystem recorded(host);
    writeDataSetFiles(recorded, dir.path(), files, kSharedFileMode);
    EXPECT_EQ(dir.read("t.csv"), kTable);
    std::vector<FileCall> calls;
    std::string temporary;
    for (const FileOperation& op : recorded.operations()) {
      if (op.call == FileCall::Open && temporary.empty()) temporary = op.path;
      if (op.path == temporary || op.path == dir.path().string()) calls.push_back(op.call);
    }
    const std::vector<FileCall> expected = {FileCall::Open, FileCall::Write, FileCall::Fsync, FileCall::Close,
                                            FileCall::Rename, FileCall::Open, FileCall::Fsync, FileCall::Close};
    EXPECT_EQ(calls, expected);
  }
  struct Case {
    const char* what;
    FileCall call;
    int error;
    std::size_t partial;
    bool replaced;  // the new file is in place all the same
  };
  const Case cases[] = {
      {"a disk that fills in the middle of the file", FileCall::Write, ENOSPC, 4096, false},
      {"a sync that fails", FileCall::Fsync, EIO, 0, false},
      {"a close that fails", FileCall::Close, EIO, 0, false},
      {"a refused rename", FileCall::Rename, EACCES, 0, false},
      {"the folder's sync failing", FileCall::Fsync, EIO, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write("t.csv", "old\n");
    HostFileSystem host;
    FaultyFileSystem faulty(host);
    faulty.failOn(c.call, c.error, c.replaced ? 2 : 1, c.partial);
    EXPECT_THROW(writeDataSetFiles(faulty, dir.path(), files, kSharedFileMode), ToolError);
    EXPECT_EQ(readFolder(dir.path()), (std::map<std::string, std::string>{{"t.csv", c.replaced ? kTable : "old\n"}}));
  }
}

// A killed run leaves its temporary; the next run removes it, and nothing that
// only looks like one.
TEST(ImportTool, TheNextTableRunRemovesTemporariesOfAKilledOne) {
  ImportFolder f;
  const std::vector<std::string> stale = {".new.csv.tmp-AbC123", ".new.csv.tmp-000000"};
  const std::vector<std::string> kept = {".new.csv.tmp-AbC12", ".new.csv.tmp-AbC1234", ".new.csv.tmp-AbC12_",
                                         ".old.csv.tmp-AbC123", "new.csv.tmp-AbC123", ".new.csv.tmp-AbC123x"};
  for (const std::string& name : stale) f.dir.write(name, "half a table");
  for (const std::string& name : kept) f.dir.write(name, "someone's file");
  ASSERT_EQ(runImport("table t.sources -o new.csv"), 0);
  for (const std::string& name : stale) EXPECT_FALSE(std::filesystem::exists(f.dir.path() / name)) << name;
  for (const std::string& name : kept) EXPECT_EQ(f.dir.read(name), "someone's file") << name;

  // A download named like a temporary of the table is read, never removed.
  f.dir.write(".new.csv.tmp-Rate01", kRate);
  f.dir.write("odd.sources", "tbill 2001-01.. value .new.csv.tmp-Rate01 rate\n");
  ASSERT_EQ(runImport("table odd.sources -o new.csv"), 0);
  EXPECT_EQ(f.dir.read(".new.csv.tmp-Rate01"), kRate);
}

// The table file is never one the programs depend on, under any name, nor in a
// folder a running copy holds; the refusal comes before the table is built and
// leaves every file as it was.
TEST(ImportTool, TheTableIsNeverWrittenOverAFileTheProgramsNeed) {
  ImportFolder f;
  const std::filesystem::path root = f.dir.path();
  std::filesystem::create_directory(root / "x");
  std::filesystem::create_directory(root / "held");
  std::filesystem::create_symlink("set", root / "set-link");
  std::filesystem::create_symlink("rate.csv", root / "rate-link.csv");
  std::filesystem::create_hard_link(root / "set/SP500", root / "set/copy.csv");
  f.makePipe("pipe");
  const std::vector<TableInput> named = tableNamedFiles(root / "t.sources");
  struct Case {
    std::string output;
    std::string why;
  };
  const Case cases[] = {
      {"set/SP500", "the programs keep a working file of a data folder under the name SP500"},
      {"set/istyr", "the programs keep a working file of a data folder under the name istyr"},
      {"set/SAVESET", "the programs keep a working file of a data folder under the name SAVESET"},
      {"set/CPI.TMP", "the programs keep a working file of a data folder under the name CPI.TMP"},
      {"set-link/SP500", "the programs keep a working file of a data folder under the name SP500"},
      {"set/copy.csv", "it is SP500, a working file of the data folder " + (root / "set").string()},
      {"t.sources", "it is the sources file the table is made from"},
      {"x/../rate.csv", "it is " + (root / "rate.csv").string() + ", the download line 1 of " +
                            (root / "t.sources").string() + " names"},
      {"rate-link.csv", "it is a symbolic link, and the table would replace the link, not the file it leads to"},
      {"set-link", "it is a symbolic link to a folder; -o takes the name of the table file"},
      {"set", "it is a folder; -o takes the name of the table file"},
      {"set/", "it names a folder; -o takes the name of the table file"},
      {".", "it names a folder; -o takes the name of the table file"},
      {"..", "it names a folder; -o takes the name of the table file"},
      {"x/..", "it names a folder; -o takes the name of the table file"},
      {"missing/..", "it names a folder; -o takes the name of the table file"},
      {"pipe", "it " + kNotPlain},
      {"held/t.csv", (root / "held").string() + " is in use by a running copy of OXBY or oxby-import"},
  };
  const FolderLock running = FolderLock::acquire((root / "held").string());
  ASSERT_TRUE(running.locked());
  const auto before = readFolder(root / "set");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    try {
      const TableOutput output(root / c.output, named);
      ADD_FAILURE() << "accepted";
    } catch (const ToolError& error) {
      EXPECT_EQ(error.message,
                "cannot write the table to " + (root / c.output).string() + ": " + c.why + "; nothing was changed");
    }
  }
  EXPECT_EQ(readFolder(root / "set"), before);
  EXPECT_EQ(f.dir.read("t.sources"), kSources);
  EXPECT_EQ(f.dir.read("rate.csv"), kRate);
  EXPECT_FALSE(std::filesystem::exists(root / "held/t.csv"));

  // The tool says so and stops before reading any download; elsewhere it writes.
  EXPECT_EQ(runImport("table t.sources -o set/SP500"), 1);
  EXPECT_EQ(f.dir.read("err.txt"),
            "oxby-import: cannot write the table to set/SP500: the programs keep a working file of a data folder "
            "under the name SP500; nothing was changed\n");
  EXPECT_EQ(runImport("table t.sources -o set/t.csv"), 0);
  EXPECT_EQ(f.dir.read("out.txt"), "wrote set/t.csv\n  tbill 2001-01..2001-02, 2001-01.. from rate.csv\n");
  EXPECT_EQ(runImport("table t.sources -o ''"), 2);
  for (const char* folder : {"..", ".", "set/.."}) {
    SCOPED_TRACE(folder);
    EXPECT_EQ(runImport(std::string("table t.sources -o ") + folder), 1);
    EXPECT_EQ(f.dir.read("err.txt"), std::string("oxby-import: cannot write the table to ") + folder +
                                         ": it names a folder; -o takes the name of the table file; nothing was "
                                         "changed\n");
  }
}

// With a folder of newer downloads, the table is never written over a download
// the sources file names: the one read from that folder, the one beside the sources
// file that it shadows, nor under a download's name in that folder where the file
// is not (yet): the next run would read the table as the download.
TEST(ImportTool, TheTableIsNeverWrittenOverADownloadReadOrShadowed) {
  ImportFolder f;
  const std::filesystem::path root = f.dir.path();
  std::filesystem::create_directory(root / "dl");
  std::filesystem::create_directory(root / "empty");
  f.dir.write("dl/rate.csv", kRate);
  std::filesystem::create_directory_symlink("dl", root / "dl-link");
  std::filesystem::create_hard_link(root / "rate.csv", root / "hard.csv");
  struct Case {
    std::string downloads;
    std::string output;
    std::string download;  // the one the output is
    bool there = true;     // that download is there
  };
  const Case cases[] = {
      {"dl", "rate.csv", "rate.csv"},
      {"dl", "dl/../rate.csv", "rate.csv"},
      {"dl", "dl/rate.csv", "dl/rate.csv"},
      {"dl", "empty/../dl/rate.csv", "dl/rate.csv"},
      {"empty", "empty/rate.csv", "empty/rate.csv", false},
      {"empty", "dl/../empty/rate.csv", "empty/rate.csv", false},
      {"empty", "rate.csv", "rate.csv"},
      {"dl", "hard.csv", "rate.csv"},
      {"dl-link", "dl/rate.csv", "dl-link/rate.csv"},
      {"dl", "dl-link/rate.csv", "dl/rate.csv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.downloads + " " + c.output);
    try {
      const TableOutput output(root / c.output, tableNamedFiles(root / "t.sources", root / c.downloads));
      ADD_FAILURE() << "accepted";
    } catch (const ToolError& error) {
      EXPECT_EQ(error.message, "cannot write the table to " + (root / c.output).string() + ": it is " +
                                   (root / c.download).string() + ", the download line 1 of " +
                                   (root / "t.sources").string() + " names" +
                                   (c.there ? "" : " (not there yet: the next table would read it)") +
                                   "; nothing was changed");
    }
  }
  EXPECT_FALSE(std::filesystem::exists(root / "empty/rate.csv"));

  // The tool refuses the download that the folder of newer ones shadows, and the
  // next table without that folder still reads it.
  EXPECT_EQ(runImport("table t.sources --downloads dl -o rate.csv"), 1);
  EXPECT_EQ(f.dir.read("err.txt"),
            "oxby-import: cannot write the table to rate.csv: it is rate.csv, the download line 1 of t.sources "
            "names; nothing was changed\n");
  EXPECT_EQ(f.dir.read("rate.csv"), kRate);
  EXPECT_EQ(runImport("table t.sources -d empty -o empty/rate.csv"), 1);
  EXPECT_FALSE(std::filesystem::exists(root / "empty/rate.csv"));
  EXPECT_EQ(runImport("table t.sources -o new.csv"), 0);
  EXPECT_EQ(runImport("table t.sources --downloads dl -o dl/new.csv"), 0);
}

}  // namespace
}  // namespace oxby
