// oxby-import fetch and refresh against recorded downloads served from a local web
// server: what comes is saved whole, what is not the file asked for is refused, and
// a failure at any step leaves the old downloads and the data folder as they were.

#include "fetch/fetch_downloads.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "console/file_system.h"
#include "e2e/pty_session.h"
#include "support/local_http_server.h"
#include "support/test_session.h"
#include "table/tool_error.h"

namespace oxby {
namespace {

using testing::LocalHttpServer;
using testing::readFile;
using testing::runImport;
using testing::TempDir;

const std::filesystem::path kSource = std::filesystem::path(OXBY_SOURCE_DIR) / "data/source";
const std::filesystem::path kWorkbook = std::filesystem::path(OXBY_SOURCE_DIR) / "tests/table/fixtures/ie_data.xls";

// The FRED series the table reads, under the file names the sources file gives.
const std::vector<std::string> kSeries = {"MPRIME", "TB3MS", "GS20", "GS30", "CPIAUCNS", "UNRATE"};

// A shipped download as FRED serves it today: "observation_date,ID", then its rows.
std::string asFredServesIt(const std::string& id) {
  std::string bytes = readFile(kSource / (id + ".csv"));
  bytes.erase(0, bytes.find('\n'));
  return "observation_date," + id + bytes;
}

// FRED's daily S&P 500: every weekday, a holiday without a value.
std::string dailyCloses() {
  std::string bytes = readFile(kSource / "GSPC_daily_close_2025-11-18_to_2026-10-21.csv");
  bytes.replace(0, bytes.find('\n'), "observation_date,SP500");
  const std::string christmas = "2025-12-24,";
  const std::size_t at = bytes.find(christmas);
  bytes.insert(bytes.find('\n', at) + 1, "2025-12-25,\n");
  return bytes;
}

// The shipped sources file with its fetch lines pointed at the local server (or at
// `everyAddress` for all of them), and the recorded downloads served there.
struct Served {
  TempDir dir;
  LocalHttpServer server;
  std::map<std::string, std::string> files;  // what each download is, by file name

  explicit Served(const std::string& everyAddress = "") {
    std::filesystem::create_directories(dir.path() / "source");
    for (const auto& entry : std::filesystem::directory_iterator(kSource)) {
      std::filesystem::copy(entry.path(), dir.path() / "source" / entry.path().filename());
    }
    for (const std::string& id : kSeries) files[id + ".csv"] = asFredServesIt(id);
    files["SP500.csv"] = dailyCloses();
    files["ie_data.xls"] = readFile(kWorkbook);
    for (const auto& [name, bytes] : files) {
      if (name != "ie_data.xls") server.serve("/series/" + name, {200, bytes});
    }
    server.serve("/data", {200, "<html><a href=\"files/ie_data.xls?ver=17&amp;x=1\">ie_data.xls</a></html>"});
    server.serve("/files/ie_data.xls?ver=17&x=1", {200, files["ie_data.xls"]});
    std::string sources;
    for (const std::string& line : lines(readFile(kSource / "us-monthly.sources"))) {
      if (!line.starts_with("fetch ")) {
        sources += line + "\n";
        continue;
      }
      const std::string name = line.substr(7, line.find(' ', 7) - 7);
      const std::string address = everyAddress.empty() ? server.address(name == "ie_data.xls" ? "/data" : "/series/" + name)
                                                       : everyAddress;
      sources += "fetch " + name + " " + address + (name == "ie_data.xls" ? " ie_data.xls" : "") + "\n";
    }
    dir.write("source/us-monthly.sources", sources);
  }

  static std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = text.find('\n', at);
      out.push_back(text.substr(at, end - at));
      at = end == std::string::npos ? text.size() : end + 1;
    }
    return out;
  }
};

std::map<std::string, std::string> folderBytes(const std::filesystem::path& folder) {
  std::map<std::string, std::string> bytes;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    bytes[entry.path().filename().string()] = readFile(entry.path());
  }
  return bytes;
}

void copySampleSet(const std::filesystem::path& to) {
  std::filesystem::copy(std::filesystem::path(OXBY_SOURCE_DIR) / "data/2001-2025", to);
}

// fetch brings every file as it was served and says what each holds; refresh then
// brings a copy of a sample set current, exactly as table and update do from the
// same files.
TEST(Fetch, FetchThenRefreshEqualTableThenUpdate) {
  Served s;
  ASSERT_EQ(runImport("fetch --sources source/us-monthly.sources"), 0) << s.dir.read("err.txt");
  EXPECT_EQ(folderBytes(s.dir.path() / "downloads"), s.files);
  const std::string said = s.dir.read("out.txt");
  EXPECT_NE(said.find("  MPRIME.csv: 1959-01..2026-05, 809 months, 13 kB\n"), std::string::npos) << said;
  EXPECT_NE(said.find("  SP500.csv: 2025-11..2026-09, 11 months, 6 kB\n"), std::string::npos) << said;
  EXPECT_NE(said.find("  ie_data.xls: 1871-01..2026-07, 1867 months, 217 kB\n"), std::string::npos) << said;
  EXPECT_EQ(s.dir.read("err.txt"), "");  // no progress when standard error is not a terminal
  EXPECT_EQ(s.server.requests("/data"), 1);

  copySampleSet(s.dir.path() / "byHand");
  copySampleSet(s.dir.path() / "refreshed");
  ASSERT_EQ(runImport("table source/us-monthly.sources --downloads downloads -o t.csv"), 0);
  ASSERT_EQ(runImport("update byHand t.csv --fill-gaps"), 0);
  ASSERT_EQ(runImport("refresh refreshed --fill-gaps --sources=source/us-monthly.sources"), 0) << s.dir.read("err.txt");
  EXPECT_EQ(folderBytes(s.dir.path() / "refreshed"), folderBytes(s.dir.path() / "byHand"));
  const std::string refreshed = s.dir.read("out.txt");
  EXPECT_NE(refreshed.find("  sp500 1963-01..2026-09, 2025-11.. from downloads/SP500.csv\n"), std::string::npos)
      << refreshed;
  EXPECT_NE(refreshed.find("refreshed: added 2025-12 to 2026-03 (4 months)"), std::string::npos) << refreshed;
  // The shipped table is what the fetched files give.
  EXPECT_EQ(readFile(s.dir.path() / "t.csv"), readFile(kSource / "us-monthly.csv"));
}

// Each failure a user meets says what went wrong and what to do, ends with status
// 1, and leaves the old downloads and the data folder exactly as they were.
TEST(Fetch, AFailedDownloadChangesNothing) {
  using Way = LocalHttpServer::Reply::Way;
  struct Case {
    const char* what;
    LocalHttpServer::Reply reply;  // in place of UNRATE.csv
    const char* message;
  };
  const std::string workbook = readFile(kWorkbook);
  const Case cases[] = {
      {"not found", {404, "no such series\n"}, "could not fetch UNRATE.csv: 127.0.0.1"},
      {"a web page", {200, "<!DOCTYPE html><html>Error</html>\n"}, "127.0.0.1 sent a web page, not the file asked for"},
      {"an empty body", {200, ""}, "127.0.0.1 sent an empty file"},
      {"a cut transfer", {200, asFredServesIt("UNRATE"), "", Way::CutShort}, "the transfer from 127.0.0.1 was cut short"},
      {"a silent server", {200, "", "", Way::Silent}, "could not reach 127.0.0.1: no answer within 1 seconds"},
      {"a workbook in place of CSV", {200, workbook}, "127.0.0.1 sent a workbook, not CSV"},
      {"another layout", {200, "DATE,A,B,C\n2026-01-01,1,2,3\n"}, "what 127.0.0.1 sent cannot be read: UNRATE.csv:1:1: unknown layout"},
      {"always busy", {200, "", "", Way::Whole, 9}, "127.0.0.1 answered 503 (busy) 3 times"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Served s;
    s.server.serve("/series/UNRATE.csv", c.reply);
    std::filesystem::create_directory(s.dir.path() / "downloads");
    s.dir.write("downloads/UNRATE.csv", "observation_date,UNRATE\n2026-01-01,4.3\n");
    copySampleSet(s.dir.path() / "work");
    const auto downloads = folderBytes(s.dir.path() / "downloads");
    ASSERT_EQ(downloads.size(), 1u);
    const auto work = folderBytes(s.dir.path() / "work");
    // A busy server asks for a pause of 1 s between the three tries.
    EXPECT_EQ(runImport("refresh work --timeout 1 --sources source/us-monthly.sources"), 1);
    const std::string err = s.dir.read("err.txt");
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_NE(err.find("; nothing was saved. Download it by hand into downloads and run oxby-import table with "
                       "--downloads downloads\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(s.dir.read("out.txt"), "");
    EXPECT_EQ(folderBytes(s.dir.path() / "downloads"), downloads);
    EXPECT_EQ(folderBytes(s.dir.path() / "work"), work);
  }
}

// refresh stops at the first step that fails: a folder that is not there before
// anything is fetched, a folder with another history after the fetch, unchanged.
TEST(Fetch, RefreshStopsAtTheFirstStepThatFails) {
  Served s;
  EXPECT_EQ(runImport("refresh missing --sources source/us-monthly.sources"), 1);
  EXPECT_EQ(s.dir.read("err.txt"), "oxby-import: missing is not a data folder: there is no such folder\n");
  EXPECT_EQ(s.server.requests("/series/MPRIME.csv"), 0);

  copySampleSet(s.dir.path() / "work");
  std::string tbill = readFile(s.dir.path() / "work/TBILL");
  s.dir.write("work/TBILL", tbill.replace(tbill.size() - 12, 12, "      9.99\r\n"));
  const auto work = folderBytes(s.dir.path() / "work");
  EXPECT_EQ(runImport("refresh work --fill-gaps --sources source/us-monthly.sources"), 1);
  EXPECT_EQ(s.server.requests("/series/MPRIME.csv"), 1);
  EXPECT_NE(s.dir.read("err.txt").find("tbill 2025-11 is 9.99 in the folder and 3.78 in the rebuilt table"),
            std::string::npos)
      << s.dir.read("err.txt");
  EXPECT_EQ(folderBytes(s.dir.path() / "work"), work);
}

TEST(Fetch, NoNetworkIsSaidSo) {
  Served s(LocalHttpServer::refusedAddress("/series"));
  EXPECT_EQ(runImport("fetch --sources source/us-monthly.sources"), 1);
  const std::string err = s.dir.read("err.txt");
  EXPECT_EQ(err.rfind("oxby-import: could not fetch SP500.csv: could not reach 127.0.0.1", 0), 0u) << err;
  EXPECT_FALSE(std::filesystem::exists(s.dir.path() / "downloads"));
}

// On a terminal each file is named as it arrives, one line each, before the summary.
TEST(Fetch, ShowsProgressOnATerminalOnly) {
  Served s;
  testing::PtySession tool(std::string(OXBY_TOOLS_DIR) + "/oxby-import",
                           {"fetch", "--sources", "source/us-monthly.sources"}, s.dir.path());
  ASSERT_TRUE(tool.waitFor("fetched into downloads:"));
  EXPECT_EQ(tool.wait(), 0);
  const std::string& shown = tool.output();
  int lines = 0;
  for (std::size_t at = shown.find("fetched "); at != std::string::npos; at = shown.find("fetched ", at + 1)) ++lines;
  EXPECT_EQ(lines, 9) << shown;  // eight files and the summary
  EXPECT_LT(shown.find("fetched ie_data.xls (216064 bytes)"), shown.find("fetched into downloads:")) << shown;
}

// A busy server is asked again after the pause it names, a bounded number of times.
TEST(Fetch, ABusyServerIsAskedAgain) {
  Served s;
  LocalHttpServer::Reply busy{200, asFredServesIt("GS30")};
  busy.busyTimes = 2;
  s.server.serve("/series/GS30.csv", busy);
  ASSERT_EQ(runImport("fetch got --sources source/us-monthly.sources"), 0) << s.dir.read("err.txt");
  EXPECT_EQ(s.server.requests("/series/GS30.csv"), 3);
  EXPECT_EQ(readFile(s.dir.path() / "got/GS30.csv"), asFredServesIt("GS30"));
}

// A full disk while the downloads are saved: the old files stay, no temporary is
// left behind.
TEST(Fetch, AFullDiskKeepsTheOldDownloads) {
  Served s;
  std::filesystem::create_directory(s.dir.path() / "downloads");
  s.dir.write("downloads/GS30.csv", "old\n");
  for (int nth : {1, 5, 8}) {
    SCOPED_TRACE(nth);
    HostFileSystem host;
    FaultyFileSystem faulty(host);
    faulty.failOn(FileCall::Write, ENOSPC, nth, 10);
    FetchOptions options;
    options.folder = s.dir.path() / "downloads";
    try {
      fetchDownloads(faulty, s.dir.path() / "source/us-monthly.sources", options);
      ADD_FAILURE() << "a full disk was not reported";
    } catch (const ToolError& error) {
      EXPECT_NE(error.message.find("No space left on device; nothing was changed"), std::string::npos) << error.message;
    }
    EXPECT_EQ(folderBytes(s.dir.path() / "downloads"), (std::map<std::string, std::string>{{"GS30.csv", "old\n"}}));
  }
}

TEST(Fetch, FollowsTheLinkOnAPage) {
  const std::string page = "https://example.org/data/index.html?x=1";
  const std::pair<const char*, const char*> cases[] = {
      {"<a href=\"https://cdn.example.net/ie_data.xls?ver=9\">", "https://cdn.example.net/ie_data.xls?ver=9"},
      {"<a href='/files/ie_data.xls?ver=1&amp;b=2'>", "https://example.org/files/ie_data.xls?ver=1&b=2"},
      {"<a href=ie_data.xls>", "https://example.org/data/ie_data.xls"},
      {"<a href=\"//cdn.example.net/x/ie_data.xls\">", "https://cdn.example.net/x/ie_data.xls"},
      {"<a href=\"other.xls\"> <a href = \"ie_data.xls\">", "https://example.org/data/ie_data.xls"},
      {"<a href=\"other.xls\">ie_data.xls</a>", ""},
  };
  for (const auto& [html, address] : cases) EXPECT_EQ(linkOnPage(html, page, "ie_data.xls"), address) << html;
}

}  // namespace
}  // namespace oxby
