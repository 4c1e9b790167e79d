// The printer ports reach the system's print spooler: a stand-in `lp` on the PATH
// records each job it is given (its arguments and its standard input), so the tests
// see what the system's printer would get, and no real printer is ever reached.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "console/channel_table.h"
#include "console/print_spooler.h"
#include "console/run_time_error.h"
#include "hardening/program_run.h"
#include "support/scripted_terminal.h"
#include "support/test_session.h"

namespace oxby {
namespace {

using testing::TempDir;

// An environment variable set for the test's lifetime, as it was found afterwards.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedVariable() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

struct Job {
  std::string arguments;  // one a line
  std::string bytes;
};

// A folder `bin` with the stand-in `lp`, which writes job N's arguments and bytes
// into jobs/ (or fails, when `fails`), and the jobs it recorded.
class StandInSpooler {
 public:
  explicit StandInSpooler(const std::filesystem::path& where, bool fails = false) : where_(where) {
    std::filesystem::create_directories(where / "bin");
    std::filesystem::create_directories(where / "jobs");
    const std::string jobs = (where / "jobs").string();
    const std::string script = "#!/bin/sh\n"
                               "i=1\n"
                               "while [ -e '" + jobs + "'/job$i ]; do i=$((i+1)); done\n"
                               "printf '%s\\n' \"$@\" > '" + jobs + "'/args$i\n"
                               "cat > '" + jobs + "'/job$i\n"
                               "echo 'request id is office-1 (1 file(s))'\n"
                               "echo 'a message for the terminal' >&2\n" +
                               (fails ? "exit 1\n" : "exit 0\n");
    testing::writeFolder(where / "bin", {{"lp", script}});
    std::filesystem::permissions(where / "bin/lp", std::filesystem::perms::owner_all);
  }
  std::string bin() const { return (where_ / "bin").string(); }
  std::vector<Job> jobs() const {
    std::vector<Job> found;
    for (int i = 1; std::filesystem::exists(where_ / "jobs" / ("job" + std::to_string(i))); ++i) {
      found.push_back({testing::readFile(where_ / "jobs" / ("args" + std::to_string(i))),
                       testing::readFile(where_ / "jobs" / ("job" + std::to_string(i)))});
    }
    return found;
  }

 private:
  std::filesystem::path where_;
};

const std::string kFormEnd = "\f\r\n";  // the form ends with a new page

// The built program, started as a user would start it with the system's spooler on
// the PATH: each report copy to a printer port is one job, sent when the port's
// channel closes, to the destination the port's variable names or to the default
// printer; the screen shows nothing of the spooler.
TEST(PrintSpooler, EachReportCopyToAPrinterPortIsOneJob) {
  struct Case {
    const char* what;
    std::string keys;
    std::optional<std::string> lpt1;
    std::optional<std::string> lpt2;
    std::vector<std::string> arguments;  // of each job
  };
  const Case cases[] = {
      {"the registration form, to the default printer", "\r1\r10\r\r7\r", std::nullopt, std::nullopt, {"\n"}},
      {"the form to the port's destination", "\r1\r10\r\r7\r", "office", std::nullopt, {"-d\noffice\n"}},
      {"two copies to LPT1:, one job each", "\r2\r10\r\r9\r2\r10\r\r7\r", "office", std::nullopt,
       {"-d\noffice\n", "-d\noffice\n"}},
      {"LPT2: has a destination of its own", "\r3\r10\r\r7\r", "office", "hall", {"-d\nhall\n"}},
      {"a port chosen and left unused prints nothing", "\r2\r7\r", "office", std::nullopt, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::filesystem::create_directories("data");
    testing::writeFolder("data", testing::sampleData("2001-2026"));
    const StandInSpooler lp(dir.path());
    const ScopedVariable path("PATH", lp.bin() + ":/usr/bin:/bin");
    const ScopedVariable lpt1("OXBY_LPT1", c.lpt1);
    const ScopedVariable lpt2("OXBY_LPT2", c.lpt2);
    const testing::ProgramRun run = testing::runBuiltProgram("data", c.keys);
    EXPECT_EQ(run.status, 0) << run.screen;
    EXPECT_EQ(run.screen.find("request id"), std::string::npos);
    EXPECT_EQ(run.screen.find("a message for the terminal"), std::string::npos);
    const std::vector<Job> jobs = lp.jobs();
    ASSERT_EQ(jobs.size(), c.arguments.size());
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      EXPECT_EQ(jobs[i].arguments, c.arguments[i]);
      EXPECT_NE(jobs[i].bytes.find(" MAIL TO:  OXBY Software\r\n"), std::string::npos) << jobs[i].bytes;
      EXPECT_EQ(jobs[i].bytes.substr(jobs[i].bytes.size() - std::min<std::size_t>(3, jobs[i].bytes.size())), kFormEnd);
      EXPECT_EQ(jobs[i].bytes.find("\f\r\n"), jobs[i].bytes.size() - 3) << "one form a job";
    }
  }
}

// A spooler that refuses the job ends the program as a missing port does: error 24,
// with the advice that names the port and the command behind it.
TEST(PrintSpooler, ARefusedJobEndsTheProgramWithItsAdvice) {
  TempDir dir;
  std::filesystem::create_directories("data");
  testing::writeFolder("data", testing::sampleData("2001-2026"));
  const StandInSpooler lp(dir.path(), true);
  const ScopedVariable path("PATH", lp.bin() + ":/usr/bin:/bin");
  const ScopedVariable lpt1("OXBY_LPT1", "office");
  const testing::ProgramRun run = testing::runBuiltProgram("data", "\r1\r10\r\r7\r");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.screen.find("Error 24  at pgm-ctr: 7407 "), std::string::npos) << run.screen;
  EXPECT_NE(run.screen.find("oxby: error 24 on LPT1: (lp -d office): the printer is missing or takes nothing.\n"),
            std::string::npos)
      << run.screen;
  EXPECT_EQ(lp.jobs().size(), 1U);
}

// The channel layer with the spooler as its device table names it: nothing is sent
// before the channel closes, and the bytes of the job are the copy exactly.
TEST(PrintSpooler, TheJobIsSentWhenTheChannelCloses) {
  TempDir dir;
  const StandInSpooler lp(dir.path());
  DeviceTable devices = testing::testDeviceTable();
  devices.lptSpooler[0] = {lp.bin() + "/lp", "-d", "office"};
  testing::ScriptedTerminal terminal("");
  Console console(terminal);
  ChannelTable channels(console, devices);
  channels.openChannel(ChannelTable::kReportChannel, "LPT1:", ChannelMode::Output);
  channels.writeText(ChannelTable::kReportChannel, "FIRST LINE");
  channels.endLine(ChannelTable::kReportChannel);
  channels.writeHeldLines();
  EXPECT_TRUE(lp.jobs().empty()) << "sent before the channel closed";
  channels.writeText(ChannelTable::kReportChannel, std::string(85, 'x'));
  channels.closeChannel(ChannelTable::kReportChannel);
  const std::vector<Job> jobs = lp.jobs();
  ASSERT_EQ(jobs.size(), 1U);
  EXPECT_EQ(jobs[0].bytes, "FIRST LINE\r\n" + std::string(80, 'x') + "\r\n" + std::string(5, 'x'));
  EXPECT_FALSE(std::filesystem::exists("lpt1.out")) << "the port's device was not used";

  // Without a spooler on the PATH the port keeps its device; with one, the command
  // found there, and the destination the port's variable names.
  {
    const ScopedVariable path("PATH", (dir.path() / "jobs").string());
    EXPECT_TRUE(systemPrintSpooler(0).empty());
  }
  const ScopedVariable path("PATH", "/nonexistent:" + lp.bin());
  const ScopedVariable lpt3("OXBY_LPT3", "upstairs");
  const ScopedVariable lpt1("OXBY_LPT1", "");
  EXPECT_EQ(systemPrintSpooler(2), (std::vector<std::string>{lp.bin() + "/lp", "-d", "upstairs"}));
  EXPECT_EQ(systemPrintSpooler(0), (std::vector<std::string>{lp.bin() + "/lp"}));
  EXPECT_EQ(commandText(systemPrintSpooler(2)), "lp -d upstairs");
}

}  // namespace
}  // namespace oxby
