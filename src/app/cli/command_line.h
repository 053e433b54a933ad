#pragma once

#include <QString>
#include <QStringList>

#include "cli/batch_options.h"

// The program's command line: what to do and with what.
struct CommandLine {
  enum class Action {
    Window,   // open the window, with `file` when one is given
    Help,     // print help_text()
    Version,  // print the version
    Batch,    // run `batch` without a window
    Refuse,   // print `error` and end with code 2
    Identify, // fit a model to the step in the run file `identify`
    Grade,    // grade the solutions `grade_inputs` against the task `grade_task`
  };
  Action action = Action::Window;
  QString file;  // a run file or an exercise to open in the window
  BatchOptions batch;
  QString identify;  // a run file holding an open-loop step
  QString grade_task;
  QStringList grade_inputs;  // solution files and folders of them
  QString grade_output;      // the table of marks
  QString grade_reports;     // a folder for one lab report per solution; empty: none
  QString error;  // Polish, for standard error

  // `arguments` as main() gets them, the program's name first, before any
  // Qt application exists: help, version and batch runs must work without
  // a display. Qt's own window options (-platform, -style, …) are let
  // through for the window's application to take.
  static CommandLine parse(const QStringList& arguments);
  // Whether it draws a figure or a report, which needs a QApplication.
  bool draws() const;
  static QString help_text();
  static QString version_text();
};
