#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace oxby::testing {

// The built program with its keyboard and screen on two pipes, typed into line by
// line as a script would drive it.
class PipedProgram {
 public:
  // `patienceMs`: how long a silent program that is not reading its keyboard is
  // waited for before it counts as hung.
  PipedProgram(const std::filesystem::path& folder, int patienceMs);
  ~PipedProgram();
  PipedProgram(const PipedProgram&) = delete;
  PipedProgram& operator=(const PipedProgram&) = delete;

  // Until the program sits reading its keyboard with nothing left in the pipe (true),
  // or has ended (false). A program that does neither and stays silent is hung.
  bool waitUntilReading();
  // Until `text` has appeared after what the previous wait saw (true); false when the
  // program ends or stays silent for the patience first: it waits with it unshown.
  bool waitFor(const std::string& text);
  void type(const std::string& keys);
  // Ends the keyboard input and waits for the program to end; its status, or 128 +
  // the signal, or -1 when it hung.
  int finish();

  const std::string& screen() const { return output_; }
  bool hung() const { return hung_; }

 private:
  bool drain();
  bool ended();
  bool pipeEmpty() const;

  int patienceMs_;
  pid_t child_ = -1;
  int keys_ = -1;
  int screen_ = -1;
  int status_ = -1;
  bool hung_ = false;
  std::string output_;
  std::size_t seen_ = 0;
};

}  // namespace oxby::testing
