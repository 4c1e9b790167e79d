#pragma once

#include <string>

#include "console/key_decoder.h"
#include "console/terminal.h"

namespace oxby {

// The process's own standard input and output. On a terminal the keyboard is read
// in raw mode (no echo, byte by byte, output post-processing off, signals kept) and
// the settings are restored on every way out, signals included. When standard input
// is not a terminal the bytes are read as they come.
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
  ScreenSize screenSize() const override;

  // Leaves raw mode and puts the terminal back as it was found.
  void restore();

 private:
  int readByte(bool afterEsc);

  bool inputIsTerminal_;
  bool outputIsTerminal_;
  KeyDecoder decoder_;
};

}  // namespace oxby
