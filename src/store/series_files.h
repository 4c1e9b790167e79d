#pragma once

#include "shell/series_catalogue.h"

namespace oxby {

struct AppState;

// The nine data files in the current folder: one per series ("######.##" lines) and
// the start-year file ISTYR. Every operation goes through the data channel and
// leaves it closed.
void loadStartYear(AppState& state);
void loadSeries(AppState& state, SeriesId s);
// A series file of more than 400 values stops the start-up with a message and
// ProgramExit{2}; no file is changed.
// A data file that is a named pipe, a device or a folder stops the start-up the same
// way, before anything is read.
// loadAllData (shell/actions.h): those refusals, any unfinished set save, the start
// year, the eight series, then the alignment check.

// Rewrites one series file; the old file stays whole until the new one is complete.
void saveSeries(AppState& state, SeriesId s);
void saveStartYear(AppState& state);
// Series 1 to 8 as one set (the store of monthly data entry): after a crash at any
// point the next start finds either all old or all new files.
void saveAllSeries(AppState& state);
// The start-year file and series 1 to 8 as one set (the window roll-over).
void saveRolledOverData(AppState& state);

// The file that marks a set of new data files as complete: while it exists, the
// temporary files it lists are the data, and they are renamed into place.
inline constexpr std::string_view kSaveSetFileName = "SAVESET";
// The first step of loadAllData: a set save that was cut off after its marker was
// written is finished; temporary files left by any other save are removed.
void finishInterruptedSave(AppState& state);

}  // namespace oxby
