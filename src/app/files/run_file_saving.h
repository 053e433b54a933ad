#pragma once

#include <QString>

#include "run_series.h"

// Writes `series` to the run file `path` as "Zapisz CSV" does: through
// QSaveFile, synced to the disk and renamed over the target only when all of
// it is there. Returns why it failed, in Polish, or an empty text.
QString save_run_file(const QString& path, const regsim::RunSeries& series);

// Why a save to `path` failed, from the folder as it stands and the system
// error number of the call that failed; `fallback` (Qt's text) when neither
// tells more.
QString save_failure_reason(const QString& path, int error_number, const QString& fallback);
