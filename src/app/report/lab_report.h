#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "figures/loop_figures.h"
#include "files/exercise.h"
#include "grading/graded_run.h"
#include "series/run_series.h"

// What a lab report says, as texts in the order the page shows them: the
// task and who solved it, the file it was made from, the marks, what the
// figure of the run shows, the quality figures, the analysis and every
// setting. Built from the results of the core and nothing else, so that the
// window and the command line make the same report of the same run; the
// figure itself is drawn by whoever paints the report.
struct LabReport {
  struct Line {
    QString label;
    QString text;
    bool fixed_width = false;  // read character by character: a hash
  };
  struct Setting {
    QString label;  // the window's ("Kp")
    QString key;    // as --set writes it ("controller.kp")
    QString value;
    bool locked = false;  // by the task
  };
  enum class Mark { Passed, Failed, Missing };
  struct Criterion {
    QString bound;  // "overshoot ≤ 10.0"
    QString value;  // "4.21 %", "—"
    Mark mark = Mark::Missing;
    int points = 1;  // for passing it
  };

  // What the report is made of beside the settings: where they came from,
  // the run drawn and its figures, and, with a task, its grading.
  struct Facts {
    Exercise exercise;  // as run: after any --set, with the task's locked settings
    QString source;     // the exercise file, or what the window says of its settings
    QString sha256;     // of that file's bytes, in hex
    QDateTime made;
    QString run;  // what the figure shows
    regsim::FigureValues figures;
    std::optional<regsim::GradedRun> graded;  // of the exercise's task
    QStringList remarks;  // what changed the settings read (a --set, a locked setting edited)
  };

  static LabReport of(const Facts& facts);
  // What the figure shows of a run from rest, and of the run in the window.
  static QString from_rest_caption(const regsim::RunSeries& series, double dt);
  static QString window_caption(const regsim::RunSeries& series);
  // A solution that was not graded (the file could not be read, or holds
  // another task): the task, the file, why, and no points.
  static LabReport not_graded(const Task& task, const QString& source, const QString& author, const QString& reason,
                              const QDateTime& made);

  QString title;  // the task's, or "Raport z przebiegu"
  QString task_text;
  std::vector<Line> details;  // author, dates, program, file, SHA-256
  QString not_graded_reason;  // set: the report says only why
  QString grading;            // how the criteria were checked
  std::vector<Criterion> criteria;
  QString points;  // "Punkty: 3 / 5"; empty without a task
  QString run;
  std::vector<Line> figures;   // as --figures prints them
  std::vector<Line> analysis;  // as --analysis prints them
  std::vector<Setting> settings;
  QStringList remarks;
  QString program;  // "regsim 1.3.0"
};
