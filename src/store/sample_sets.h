#pragma once

#include <string>
#include <string_view>

namespace oxby {

// The newest of the sample data sets installed with the program.
inline constexpr std::string_view kNewestSampleSet = "2001-2026";

// Where the sample data sets are: share/oxby/data beside the program's bin folder;
// for a program run from its build folder, the source tree's data folder; or else
// the folder the build was made to install them in.
std::string installedSampleDataFolder();

// The newest sample set's folder there.
std::string newestSampleSetFolder();

// The path as one word that can be pasted into a shell: quoted when it holds
// anything but letters, digits and / . _ - + ~, and in the $'...' form with \xHH
// escapes when it holds a control byte or a byte that is no UTF-8 character.
std::string shellWord(const std::string& path);

// The command that copies a sample set into the current folder, as it can be pasted
// into a shell: "cp /usr/share/oxby/data/2001-2026/* .".
std::string sampleSetCopyCommand(const std::string& setFolder);

}  // namespace oxby
