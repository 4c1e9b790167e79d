#pragma once

#include <string>
#include <vector>

#include "model/series_catalogue.h"

namespace oxby {

struct AppState;

// The nine data files in the current folder: one per series ("######.##" lines) and
// the start-year file ISTYR. Every operation goes through the data channel and
// leaves it closed.
void loadStartYear(AppState& state);
void loadSeries(AppState& state, SeriesId s);
// A series file of more than 400 values stops the start-up with a message and
// ProgramExit{2}; no file is changed.

// The start-up load: any unfinished set save, the start year, the eight series, then
// the alignment check.
void loadAllData(AppState& state);
// The same after prepareDataFolder has run: the start year, the series, the check.
void loadDataFiles(AppState& state);

// Rewrites one series file; the old file stays whole until the new one is complete.
void saveSeries(AppState& state, SeriesId s);
void saveStartYear(AppState& state);
// Series 1 to 8 as one set (the store of monthly data entry): after a crash at any
// point the next start finds either all old or all new files.
void saveAllSeries(AppState& state);
// The start-year file and series 1 to 8 as one set (the window roll-over).
void saveRolledOverData(AppState& state);

// Ends the start-up with the reason on the screen, "No file has been changed." and
// a pause: ProgramExit{2}. For data the program cannot take as it is.
[[noreturn]] void refuseToStart(AppState& state, const std::vector<std::string>& reason);

// The first step of the start-up, before the printer dialogue may open a file: a
// data file that is a link, a named pipe, a device or a folder, or a save marker this
// program did not write, stops the start with a message (ProgramExit{2}, nothing
// changed); a set save that was cut off after its marker appeared is finished, and
// temporaries of any other save are removed. Also the first step of loadAllData.
void prepareDataFolder(AppState& state);

}  // namespace oxby
