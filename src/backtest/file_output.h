#pragma once

#include <filesystem>
#include <string>

namespace oxby::backtest {

// Writes the file whole: the bytes go to a temporary file beside it, which replaces
// the old file only once it is complete. Gives an error text, or an empty one.
std::string writeFileWhole(const std::filesystem::path& file, const std::string& bytes);

}  // namespace oxby::backtest
