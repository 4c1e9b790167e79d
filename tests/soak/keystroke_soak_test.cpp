// Thousands of random keystroke streams typed into the built program on a copy of a
// sample data set. The program reads its keyboard byte by byte from a pipe; the soak
// types one line, waits until the program sits reading again, looks at the prompt it
// shows and picks the next line, so every dialogue is reached, and then ends the
// keyboard input at a random point (sometimes in the middle of a line).
//
// Never chosen: a printer or serial port as the report destination (choices 2 to 5,
// names beginning LPT or COM), or the order form while the copy is off (it would go
// to the first printer port), so nothing reaches a host port.
//
// Every run must end by itself, with status 0 or through the fatal error report with
// a code the stream asked for, never by a signal, a hang or a sanitizer report; every
// data file must still be a valid series file, and a run that never reached an
// operation that stores data must leave the nine files byte for byte as they were.
//
// OXBY_SOAK_STREAMS, OXBY_SOAK_SEED and OXBY_SOAK_SECONDS (0: no bound) set the count,
// the first seed and the time bound (scripts/soak runs a longer soak); each failure
// names the seed that replays it.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <random>
#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/console.h"
#include "console/key_decoder.h"
#include "console/terminal.h"
#include "console/number_text.h"
#include "e2e/piped_program.h"
#include "hardening/program_run.h"
#include "support/test_session.h"

namespace oxby {
namespace {

using testing::Folder;
using testing::readFolder;
using testing::TempDir;
using testing::writeFolder;

// The count, and a bound on the time after which no further stream is begun.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kDefaultStreams = 300;
constexpr int kDefaultSeconds = 75;
#else
constexpr int kDefaultStreams = 2000;
constexpr int kDefaultSeconds = 120;
#endif
constexpr int kPatienceMs = 30000;  // silent, running and not reading: a hang

int envNumber(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? std::atoi(v) : fallback;
}


// What a stream did that decides what may come of it.
struct StreamRecord {
  std::vector<std::string> lines;  // as typed, for the failure message
  std::set<int> provokedCodes;     // fatal error codes the answers asked for
  std::set<std::string> reportFiles;  // files named as the report destination
  bool mayHaveStored = false;      // reached an operation that stores data
  bool copyOn = false;
  bool pendingName = false;
};

class StreamMaker {
 public:
  explicit StreamMaker(unsigned seed) : random_(seed) {}

  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
  bool chance(int percent) { return pick(100) < percent; }

  template <std::size_t N>
  std::string oneOf(const char* const (&choices)[N]) {
    return choices[pick(static_cast<int>(N))];
  }

  // Keys that a person might type: digits, signs, points, letters and the editing
  // keys. ESC is followed only by what makes it a lone Esc or a whole Left arrow, so
  // no Enter is swallowed into an escape sequence.
  std::string scribble() {
    static const char kKeys[] = "0123456789+-.,eEdD&HhxyzYN abcq$%#";
    std::string s;
    const int n = pick(8);
    for (int i = 0; i < n; ++i) {
      switch (pick(12)) {
        case 0: s += '\b'; break;
        case 1: s += '\x7f'; break;
        case 2: s += "\x1b[D"; break;
        case 3: s += chance(50) ? "\x1b" : "\x1b[A"; break;
        default: s += kKeys[pick(sizeof kKeys - 1)]; break;
      }
    }
    return s;
  }

  // A line for a prompt the soak does not know by name: a value a dialogue wants,
  // a yes or no, or something else, often corrected with the editing keys.
  std::string anyAnswer() {
    static const char* const kValues[] = {"1", "2", "3", "4", "5", "6", "7", "8", "12", "0", "-1", "300",
                                          "12345", "5.25", "0.001", "1e39", "-1e39", "&HFFFF", "99999",
                                          "Y", "y", "N", "n", "", "", "", "yes", "2.5", "1,5", "  7"};
    std::string line;
    if (chance(25)) line += scribble() + "\x1b";  // typed, then erased with Esc
    if (chance(15)) {
      line += scribble();
    } else {
      line += oneOf(kValues);
      if (chance(15)) line += "x\b";
    }
    return line;
  }

  // Main menu: every dialogue weighted in, the exit rarely, the order form only when
  // the copy goes to a file or a pseudo-device.
  std::string menuChoice(const StreamRecord& r) {
    static const int kWeights[] = {0, 4, 3, 2, 4, 2, 3, 1, 2, 2, 2};
    static const char* const kJunk[] = {"0", "11", "-3", "", "abc", "10.6", "0.6", "2.5", "1.5", "&H3", "3e0"};
    int total = 0;
    for (int c = 1; c <= 10; ++c) total += (c == 10 && !r.copyOn) ? 0 : kWeights[c];
    if (chance(12)) {
      std::string junk = oneOf(kJunk);
      if (!r.copyOn && toWholeNumber(numberFieldOf(junk)) == 10) junk = "0";
      return junk;
    }
    int k = pick(total);
    for (int c = 1; c <= 10; ++c) {
      const int w = (c == 10 && !r.copyOn) ? 0 : kWeights[c];
      if (k < w) return (chance(20) ? "\x1b" : "") + std::to_string(c);
      k -= w;
    }
    return "8";
  }

  // Destination choice: screen only or a named file or device, or an answer that is
  // asked again; never a printer or serial port.
  std::string destinationChoice() {
    static const char* const kOthers[] = {"", "0", "7", "-3", "abc", "1.4", "6.5", "6.6", "99999", "1e9"};
    if (chance(15)) return oneOf(kOthers);
    return chance(50) ? "1" : "6";
  }

  std::string destinationName(StreamRecord& r) {
    struct Name {
      const char* text;
      int provokes;  // the fatal error it leads to, or 0
      bool isFile;
    };
    static const Name kNames[] = {
        {"report.txt", 0, true}, {"REPORT2", 0, true}, {"NULL:", 0, false}, {"null:", 0, false},
        {"SCRN:", 0, false}, {"scrn:anything", 0, false}, {"report.txt", 0, true},
        {"sp500", 0, false},  // a data file: refused, the name is asked again
        {"./ISTYR", 0, false}, {"", 64, false}, {"no-such-folder/report.txt", 76, false},
        {"KYBD:", 54, false}, {"\"quoted, name\"", 0, true},
    };
    const Name& n = kNames[pick(sizeof kNames / sizeof kNames[0])];
    if (n.provokes != 0) r.provokedCodes.insert(n.provokes);
    if (n.isFile) r.reportFiles.insert(textFieldOf(n.text));
    return n.text;
  }

 private:
  std::mt19937 random_;
};

// The line the program takes from these keys: the editing keys applied as its line
// editor applies them.
std::string editedLine(const std::string& keys) {
  std::size_t next = 0;
  KeyDecoder decoder([&](bool) { return next < keys.size() ? static_cast<unsigned char>(keys[next++]) : KeyDecoder::kEnd; });
  std::string line;
  for (int key = decoder.readKey(); key != kKeyEndOfInput; key = decoder.readKey()) {
    if (key == kKeyBackspace || key == kKeyDelete || key == kKeyLeft) {
      if (!line.empty()) line.pop_back();
    } else if (key == kKeyEsc) {
      line.clear();
    } else if (key >= 32 && key <= 255 && line.size() < Console::kMaxInputLine) {
      line.push_back(static_cast<char>(key));
    }
  }
  return line;
}

int wholeOf(const std::string& keys) { return toWholeNumber(numberFieldOf(editedLine(keys))); }

// Whether these keys may be given at this prompt: never a port, never the order form
// while the copy is off.
bool allowedAt(const std::string& prompt, const std::string& keys, const StreamRecord& r) {
  const int whole = wholeOf(keys);
  if (prompt == "1 TO 10? ") return whole != 10 || r.copyOn;
  if (prompt == "Please choose 1-6. ") return whole < 2 || whole > 5;
  if (prompt == "Please enter device name or filename. ") {
    std::string name = textFieldOf(editedLine(keys));
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name.rfind("LPT", 0) != 0 && name.rfind("COM", 0) != 0;
  }
  return true;
}

// The line for the prompt the program shows now, and what choosing it means.
std::string answerFor(const std::string& prompt, StreamMaker& make, StreamRecord& r) {
  if (prompt == "1 TO 10? ") return make.menuChoice(r);
  if (prompt == "Please choose 1-6. ") {
    const std::string line = make.destinationChoice();
    const int choice = wholeOf(line);
    if (choice == 1) r.copyOn = false;
    if (choice == 6) r.pendingName = true;
    return line;
  }
  if (prompt == "Please enter device name or filename. ") {
    r.copyOn = false;
    r.pendingName = false;
    const std::string name = make.destinationName(r);
    r.copyOn = true;  // a refused data-file name is asked again, so the copy ends up on
    return name;
  }
  static const char* const kYesNo[] = {"Y", "y", "N", "n", "Y ", "yes"};
  std::string line = prompt == "Y OR N? " && make.chance(70) ? make.oneOf(kYesNo) : make.anyAnswer();
  const int whole = wholeOf(line);
  if (prompt == "Please choose 1 to 4? " && whole == 1) r.mayHaveStored = true;
  if (prompt == "1 TO 8? " && whole >= 1 && whole <= 8) r.mayHaveStored = true;
  if (prompt.rfind("Please enter the equivalent new number.", 0) == 0) r.mayHaveStored = true;
  if (prompt == "PLEASE CHOOSE (1 OR 2) " && whole == 1) r.mayHaveStored = true;
  return line;
}

// The text the program shows after the last line end: the prompt it waits at.
std::string currentPrompt(const std::string& screen) {
  const std::size_t cut = screen.find_last_of("\n\f");
  return cut == std::string::npos ? screen : screen.substr(cut + 1);
}

// A series file exactly as the program writes one: each line the value in the
// picture "######.##" (or its overflow form) and CR LF.
bool validSeriesFile(const std::string& bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) return false;
    const std::string value = bytes.substr(at, end - at);
    at = end + 2;
    if (!value.empty() && value[0] == '%') {
      // The overflow form: the plain number format with its blank after it.
      if (value.size() < 3 || value.back() != ' ') return false;
      const std::string number = value.substr(1, value.size() - 2);
      if (parseNumberPrefix(number).used != number.size()) return false;
      continue;
    }
    if (value.size() != 9 || value[6] != '.') return false;
    std::size_t i = value.find_first_not_of(' ');
    if (i == std::string::npos || i > 5) return false;
    if (value[i] == '-') ++i;
    if (i > 5) return false;
    for (; i < 9; ++i) {
      if (i != 6 && (value[i] < '0' || value[i] > '9')) return false;
    }
  }
  return true;
}

bool validStartYearFile(const std::string& bytes) {
  if (bytes.size() < 5 || bytes.compare(bytes.size() - 3, 3, " \r\n") != 0 || (bytes[0] != ' ' && bytes[0] != '-')) return false;
  for (std::size_t i = 1; i + 3 < bytes.size(); ++i) {
    if (bytes[i] < '0' || bytes[i] > '9') return false;
  }
  return true;
}

std::string describe(unsigned seed, const StreamRecord& r, const std::string& screen) {
  std::ostringstream out;
  out << "stream seed " << seed << ", lines:";
  for (const std::string& l : r.lines) {
    out << " [";
    for (char c : l) {
      if (std::isprint(static_cast<unsigned char>(c))) {
        out << c;
      } else {
        out << "\\x" << std::hex << (static_cast<int>(c) & 0xff) << std::dec;
      }
    }
    out << "]";
  }
  out << "\nlast of the screen:\n" << screen.substr(screen.size() > 1500 ? screen.size() - 1500 : 0);
  return out.str();
}

const char* const kDataFiles[] = {"SP500", "PRIME", "TBILL", "TBOND", "CPI", "UNEMP", "SPDIVM", "SPPEM", "ISTYR"};

TEST(KeystrokeSoak, RandomStreamsEndCleanlyAndKeepTheData) {
  const int streams = envNumber("OXBY_SOAK_STREAMS", kDefaultStreams);
  const unsigned firstSeed = static_cast<unsigned>(envNumber("OXBY_SOAK_SEED", 1));
  const int seconds = envNumber("OXBY_SOAK_SECONDS", kDefaultSeconds);
  const auto started = std::chrono::steady_clock::now();
  const Folder sample = testing::sampleData("2001-2025");
  ASSERT_EQ(sample.size(), 9u);

  int normalEnds = 0;
  int errorEnds = 0;
  int storingRuns = 0;
  int changedRuns = 0;
  int cutMidLine = 0;
  std::map<int, int> codes;
  std::map<std::string, int> prompts;
  int run = 0;
  for (; run < streams; ++run) {
    if (seconds > 0 && std::chrono::steady_clock::now() - started > std::chrono::seconds(seconds)) break;
    const int i = run;
    const unsigned seed = firstSeed + static_cast<unsigned>(i);
    StreamMaker make(seed);
    StreamRecord record;
    TempDir dir;
    writeFolder(dir.path(), sample);

    testing::PipedProgram program(dir.path(), kPatienceMs);
    const int lines = 1 + make.pick(make.chance(20) ? 400 : 80);
    bool reading = program.waitUntilReading();
    for (int n = 0; n < lines && reading; ++n) {
      const std::string prompt = currentPrompt(program.screen());
      ++prompts[prompt.substr(0, 40)];
      std::string line = answerFor(prompt, make, record);
      EXPECT_TRUE(allowedAt(prompt, line, record)) << "seed " << seed << ": [" << line << "] at " << prompt;
      record.lines.push_back(line);
      program.type(line + (make.chance(10) ? "\n" : "\r"));
      reading = program.waitUntilReading();
    }
    if (reading && make.chance(30)) {
      // The input ends in the middle of a line: what was typed still counts as a line,
      // so it must be a line this prompt may be given.
      const std::string prompt = currentPrompt(program.screen());
      const std::string line = answerFor(prompt, make, record);
      std::string part = line.substr(0, static_cast<std::size_t>(make.pick(static_cast<int>(line.size()) + 1)));
      if (!allowedAt(prompt, part, record)) part.clear();
      if (prompt == "Please enter device name or filename. ") {
        // A name cut short names another file, or none at all.
        const std::string name = textFieldOf(editedLine(part));
        record.reportFiles.insert(name);
        if (name.empty() && !part.empty()) record.provokedCodes.insert(64);
      }
      record.lines.push_back(part + "<end>");
      program.type(part);
      ++cutMidLine;
    }
    const int status = program.finish();
    const std::string& screen = program.screen();
    SCOPED_TRACE(describe(seed, record, screen));

    ASSERT_FALSE(program.hung()) << "the program hung";
    ASSERT_EQ(screen.find("Sanitizer"), std::string::npos) << "a sanitizer report";
    ASSERT_EQ(screen.find("runtime error:"), std::string::npos) << "a sanitizer report";
    ASSERT_TRUE(status == 0 || status == 1) << "ended with status " << status;
    if (status == 1) {
      const int code = testing::fatalErrorCode(screen);
      ASSERT_TRUE(record.provokedCodes.count(code) == 1) << "fatal error " << code << " that no answer asked for";
      ++codes[code];
      ++errorEnds;
    } else {
      ++normalEnds;
    }

    const Folder after = readFolder(dir.path());
    bool changed = false;
    for (const char* name : kDataFiles) {
      ASSERT_EQ(after.count(name), 1u) << name << " is gone";
      if (after.at(name) != sample.at(name)) changed = true;
      if (std::string(name) != "ISTYR") {
        ASSERT_TRUE(validSeriesFile(after.at(name))) << name << ":\n" << after.at(name);
      }
    }
    ASSERT_TRUE(validStartYearFile(after.at("ISTYR"))) << after.at("ISTYR");
    for (const auto& [name, bytes] : after) {
      const bool known = std::find(std::begin(kDataFiles), std::end(kDataFiles), name) != std::end(kDataFiles);
      ASSERT_TRUE(known || record.reportFiles.count(name) == 1) << "a file left behind: " << name;
    }
    if (!record.mayHaveStored) {
      ASSERT_FALSE(changed) << "a data file changed without a storing choice";
    }
    storingRuns += record.mayHaveStored ? 1 : 0;
    changedRuns += changed ? 1 : 0;
  }

  std::printf("soak: %d streams from seed %u: %d ended normally, %d through the fatal error report (", run,
              firstSeed, normalEnds, errorEnds);
  for (const auto& [code, n] : codes) std::printf(" %d: %d", code, n);
  std::printf(" ); %d reached a storing choice, %d changed the data files; %d ended mid-line\n", storingRuns,
              changedRuns, cutMidLine);
  std::printf("soak: prompts answered:\n");
  for (const auto& [prompt, n] : prompts) std::printf("  %6d  \"%s\"\n", n, prompt.c_str());
}

}  // namespace
}  // namespace oxby
