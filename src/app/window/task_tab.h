#pragma once

#include <QWidget>
#include <vector>

#include "grading/graded_run.h"
#include "files/task.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QGridLayout;

// The tab "Zadanie": the task's title and text, and a row per criterion with
// its bound, the present value and a mark that follow the run live;
// "Sprawdź zadanie" asks for the graded run, whose values, marks and points
// it then shows.
class TaskTab : public QWidget {
  Q_OBJECT

 public:
  explicit TaskTab(QWidget* parent = nullptr);

  void show_task(const Task& task);
  // The figures of the run shown and the analysis of the loop in use.
  void show_live(const regsim::FigureValues& figures, const regsim::LoopAnalysis& analysis);
  void show_graded(const regsim::GradedRun& graded);
  void set_checking(bool checking);

  QLineEdit* value_field(int row) const { return rows_.at(static_cast<std::size_t>(row)).value; }
  QLabel* mark_label(int row) const { return rows_.at(static_cast<std::size_t>(row)).mark; }
  QLabel* points_label() const { return points_; }

 signals:
  void check_requested();

 private:
  struct Row {
    QLabel* bound;
    QLineEdit* value;
    QLabel* mark;
  };
  void show_row(std::size_t i, std::optional<double> value, bool passed);

  Task task_;
  QLabel* title_;
  QLabel* text_;
  QGridLayout* grid_;
  std::vector<Row> rows_;
  QPushButton* check_;
  QLabel* points_;
};
