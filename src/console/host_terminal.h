#pragma once

#include <cstddef>
#include <string>

#include "console/key_decoder.h"
#include "console/terminal.h"

namespace oxby {

// The process's own standard input and output. On a terminal the keyboard is read
// in raw mode (no echo, byte by byte, output post-processing off, signals kept) and
// the settings are restored on every way out, signals included. When standard input
// is not a terminal the bytes are read a block at a time, and the screen is written
// out only when the program is about to wait for more of them.
class HostTerminal final : public Terminal {
 public:
  HostTerminal();
  ~HostTerminal() override;
  HostTerminal(const HostTerminal&) = delete;
  HostTerminal& operator=(const HostTerminal&) = delete;

  int readKey() override;
  void write(std::string_view bytes) override;
  void clearScreen() override;
  std::string_view lineEnd() const override;
  bool isInteractive() const override { return outputIsTerminal_; }
  void flush() override;
  bool hasKeyReady() const override;
  ScreenSize screenSize() const override;

  // Leaves raw mode and puts the terminal back as it was found. Keys read ahead
  // from a file and not used are given back to it.
  void restore();
  // The host's reason the screen could not be written (errno), 0 when all of it was.
  int screenError() const;

 private:
  int readByte(bool afterEsc);
  int readAheadByte();
  void giveBackUnreadInput();

  bool inputIsTerminal_;
  bool outputIsTerminal_;
  KeyDecoder decoder_;
  // Keys from a file or a pipe are read a block at a time.
  char input_[4096];
  std::size_t inputStart_ = 0;
  std::size_t inputEnd_ = 0;
};

}  // namespace oxby
