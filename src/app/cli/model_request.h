#pragma once

#include "cli/exit_code.h"

#include <QCommandLineParser>
#include <QString>
#include <iosfwd>

#include "cli/batch_options.h"
#include "files/exercise.h"
#include "cli/exit_code.h"

// `regsim --batch ĆWICZENIE.json --analysis` and `--tune METODA`: the
// figures of the "Analiza" tab and the tuning rules, for the loop the
// exercise builds, on standard output.

// Whether the command line asks for the analysis or a tuning rule.
bool is_model_request(const QCommandLineParser& parser);

// The checks of their options (the exercise, --steps/--duration and --set
// are read by the caller); a refusal in Polish, or empty.
QString read_model_request(const QCommandLineParser& parser, BatchOptions& batch);

// Prints the analysis, then the rule's model or Ku and Tu and one line per
// variant. Done, or Refused when a rule gives no gains (the reason on
// `err`).
ExitCode run_model_request(const Exercise& exercise, const BatchOptions& options, std::ostream& out, std::ostream& err);
