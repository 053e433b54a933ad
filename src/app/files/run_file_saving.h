#pragma once

#include <QString>

#include "series/run_series.h"

// Writes `series` to the run file `path` as "Zapisz CSV" does, whole or not
// at all (save_file). Returns why it failed, in Polish, or an empty text.
QString save_run_file(const QString& path, const regsim::RunSeries& series);
