#pragma once

#include "cli/exit_code.h"

#include <QString>
#include <iosfwd>

// `regsim --identify PRZEBIEG.csv`: reads the run file as "Wczytaj CSV"
// reads it and fits a first-order model with dead time to its open-loop
// step. The model and the fit's RMS error go to `out`, a refusal with its
// reason to `err`. Returns the exit code: 0 fitted, 2 no file, no step or
// no model.
ExitCode run_identify(const QString& path, std::ostream& out, std::ostream& err);
