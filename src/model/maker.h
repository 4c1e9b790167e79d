#pragma once

#include <string_view>

namespace oxby {

// The firm that distributes the program, as the notice box, the help and the order
// form name it.
inline constexpr std::string_view kMakerName = "OXBY Software";
inline constexpr std::string_view kMakerStreet = "100 Example Street";
inline constexpr std::string_view kMakerCity = "Springfield, ST 00000";
// The maker line of the title screen and the main menu, without its leading blanks.
inline constexpr std::string_view kMakerLine = "A program of OXBY Software, Springfield";

}  // namespace oxby
