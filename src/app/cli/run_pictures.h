#pragma once

#include <QString>
#include <functional>

#include "files/exercise.h"
#include "report/lab_report.h"
#include "run/run.h"

// The figure of a run (--plot) and a lab report (--report, --reports) are
// painted with the plot's widgets, which the command line neither links
// nor may make before a QApplication exists: the program hands these in
// when the command line asks for them. Each writes its file whole or not
// at all and returns why it was not written, in Polish, or an empty text.
struct RunPictures {
  // The figure of `run` as "Eksportuj wykres" draws it, PNG, SVG or PDF by
  // the suffix, under a line of the settings that differ from the defaults.
  std::function<QString(const QString& path, const regsim::Run& run, const Exercise& exercise)> plot;
  // `report` with the figure of `run` (nullptr: a report with no run).
  std::function<QString(const QString& path, const LabReport& report, const regsim::Run* run, const Exercise& exercise)>
      report;
};
