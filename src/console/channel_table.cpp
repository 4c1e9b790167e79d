#include "console/channel_table.h"

namespace oxby {

// Placeholder until the channel layer is built: nothing is opened or written.
class Channel {};
class FileSystem {};

DeviceTable hostDeviceTable() {
  return {{"/dev/lp0", "/dev/lp1", "/dev/lp2"}, {"/dev/ttyS0", "/dev/ttyS1"}};
}

ChannelTable::ChannelTable(Console& screen, DeviceTable devices)
    : screen_(screen), devices_(std::move(devices)), files_(nullptr) {}
ChannelTable::ChannelTable(Console& screen, DeviceTable devices, FileSystem& files)
    : screen_(screen), devices_(std::move(devices)), files_(&files) {}
ChannelTable::~ChannelTable() = default;

void ChannelTable::openChannel(int, std::string_view, ChannelMode) {}
void ChannelTable::closeChannel(int) {}
void ChannelTable::closeAllChannels() {}
void ChannelTable::abandonAllChannels() {}
bool ChannelTable::isOpen(int) const { return false; }
void ChannelTable::writeText(int, std::string_view) {}
void ChannelTable::writeNumber(int, double) {}
void ChannelTable::endLine(int) {}
double ChannelTable::readNumberField(int) { return 0; }
bool ChannelTable::atEnd(int) { return true; }

}  // namespace oxby
