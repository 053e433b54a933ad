#pragma once

#include <QString>
#include <functional>

class QWidget;

// The window asks for file names and reports file errors only through these,
// so tests can answer without a person. An empty path means "cancelled";
// `folder` is where the dialog opens.
struct FileDialogs {
  std::function<QString(QWidget* parent, const QString& folder)> ask_save_path;
  std::function<QString(QWidget* parent, const QString& folder)> ask_open_path;
  // A run file to compare with ("Wczytaj odniesienie").
  std::function<QString(QWidget* parent, const QString& folder)> ask_reference_path;
  // Where to export the figure; the suffix (.png, .svg, .pdf) gives the type.
  std::function<QString(QWidget* parent, const QString& folder)> ask_export_path;
  // "Zapisz ćwiczenie…" and "Wczytaj ćwiczenie…".
  std::function<QString(QWidget* parent, const QString& folder)> ask_exercise_save_path;
  std::function<QString(QWidget* parent, const QString& folder)> ask_exercise_open_path;
  std::function<void(QWidget* parent, const QString& title, const QString& text)> show_error;
  // Where "Raport PDF…" writes the lab report.
  std::function<QString(QWidget* parent, const QString& folder)> ask_report_path;
  // "Autor:" of a solution, `suggested` filled in; empty means "cancelled".
  std::function<QString(QWidget* parent, const QString& suggested)> ask_author;

  // The real Qt dialogs.
  static FileDialogs standard();
};
