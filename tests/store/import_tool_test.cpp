// What oxby-import does with inputs and outputs that are not what they seem: named
// pipes, output that cannot be written, and output names that point at files the
// programs depend on.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "store/input_file.h"
#include "support/test_session.h"

namespace oxby {
namespace {

using testing::runImport;
using testing::TempDir;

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

// A named pipe is refused at once wherever the tool reads, with the words oxby
// uses for one among its data files; nobody ever writes to these pipes, so a tool
// that opened one to read would never end.
TEST(ImportTool, RefusesANamedPipeWhereverItReads) {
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(runImport(c.args), 1);
    EXPECT_EQ(f.dir.read("err.txt"), "oxby-import: " + c.message + "\n");
    EXPECT_EQ(f.dir.read("out.txt"), "");
  }
  EXPECT_FALSE(std::filesystem::exists(f.dir.path() / "out"));
}

}  // namespace
}  // namespace oxby
