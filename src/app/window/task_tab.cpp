/*
 * Shows a task as a grid with one row per criterion, and fills those rows either from the live
 * figures of a run or from the result of a graded one. show_task() stores the task and builds the
 * rows, in the order of its criteria; both paths then reach them by index through show_row().
 * Nothing is graded here: the button only emits check_requested(), and the outcome comes back
 * through show_graded().
 */
#include "window/task_tab.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "figures/loop_figures.h"

namespace {

QString bound_text(const regsim::Criterion& c) {
  QString text = QString::fromStdString(regsim::criterion_label(c, '.'));
  // A criterion worth 3 points ends in " (3 pkt)"; one worth a single point gets no suffix.
  if (c.points != 1) text += QString(" (%1 pkt)").arg(c.points);
  return text;
}

// Told apart by the sign and the word as much as by the colour: blue and
// orange stay apart in the common kinds of colour blindness.
void set_mark(QLabel* mark, std::optional<double> value, bool passed) {
  // A missing value is tested first, so `passed` has no effect without one.
  if (!value) {
    mark->setText("— brak wartości");
    mark->setStyleSheet("color: #777777;");
  } else if (passed) {
    mark->setText("✔ spełnione");
    mark->setStyleSheet("color: #1f5fbf; font-weight: bold;");
  } else {
    mark->setText("✘ niespełnione");
    mark->setStyleSheet("color: #d9730d; font-weight: bold;");
  }
}

}  // namespace

TaskTab::TaskTab(QWidget* parent)
    : QWidget(parent),
      title_(new QLabel(this)),
      text_(new QLabel(this)),
      grid_(new QGridLayout),
      check_(new QPushButton("Sprawdź zadanie", this)),
      points_(new QLabel("Punkty: — / —", this)) {
  setAccessibleName("Zadanie");
  title_->setStyleSheet("font-weight: bold;");
  title_->setWordWrap(true);
  text_->setWordWrap(true);
  check_->setAccessibleName(check_->text());
  check_->setToolTip("Sprawdź zadanie: przebieg od spoczynku o długości z zadania z ustawieniami, jakie są, i ocena "
                     "każdego kryterium.");
  points_->setAccessibleName("Punkty:");
  auto* column = new QVBoxLayout(this);
  column->addWidget(title_);
  column->addWidget(text_);
  column->addLayout(grid_);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(check_);
  bottom->addWidget(points_);
  bottom->addStretch(1);
  column->addLayout(bottom);
  column->addStretch(1);
  connect(check_, &QPushButton::clicked, this, &TaskTab::check_requested);
}

void TaskTab::show_task(const Task& task) {
  task_ = task;
  title_->setText(task.title);
  text_->setText(task.text);
  // The widgets are children of the tab and Row holds plain pointers, so clearing the vector alone
  // would leave the old rows on screen.
  for (const Row& row : rows_) {
    delete row.bound;
    delete row.value;
    delete row.mark;
  }
  rows_.clear();
  grid_->addWidget(new QLabel("Kryterium", this), 0, 0);
  grid_->addWidget(new QLabel("Wartość", this), 0, 1);
  grid_->addWidget(new QLabel("Ocena", this), 0, 2);
  for (std::size_t i = 0; i < task.criteria.size(); ++i) {
    Row row{new QLabel(bound_text(task.criteria[i]), this), new QLineEdit("—", this), new QLabel(this)};
    row.value->setReadOnly(true);
    row.bound->setToolTip("W pliku zadania: " + QString::fromStdString(regsim::criterion_text(task.criteria[i], '.')));
    row.value->setAccessibleName(row.bound->text());
    row.mark->setAccessibleName(row.bound->text() + " – ocena");
    // Grid row 0 holds the headings, so criterion 0 goes to row 1.
    const int r = static_cast<int>(i) + 1;
    grid_->addWidget(row.bound, r, 0);
    grid_->addWidget(row.value, r, 1);
    grid_->addWidget(row.mark, r, 2);
    rows_.push_back(row);
    set_mark(row.mark, std::nullopt, false);
  }
  // Criteria worth 1, 2 and 2 points give "Punkty: — / 5".
  int most = 0;
  for (const regsim::Criterion& c : task.criteria) most += c.points;
  points_->setText(QString("Punkty: — / %1").arg(most));
}

// `i` indexes both the rows and the task's criteria unchecked, so callers keep it below
// rows_.size().
void TaskTab::show_row(std::size_t i, std::optional<double> value, bool passed) {
  const Row& row = rows_[i];
  const bool stable = task_.criteria[i].figure == regsim::GradedFigure::Stable;
  QString text = "—";
  // Stability arrives as a number: exactly 1.0 reads "stabilna", any other value "niestabilna".
  if (value) text = stable ? (*value == 1.0 ? "stabilna" : "niestabilna") : QString::fromStdString(regsim::figure_text(value));
  // Setting the text of a line edit drops its selection and moves the cursor, so an unchanged
  // value is left alone during live updates.
  if (row.value->text() != text) row.value->setText(text);
  set_mark(row.mark, value, passed);
}

// Updates values and marks only; the points label keeps its last text.
void TaskTab::show_live(const regsim::FigureValues& figures, const regsim::LoopAnalysis& analysis) {
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const auto value = regsim::criterion_value(task_.criteria[i].figure, figures, analysis);
    show_row(i, value, task_.criteria[i].passes(value));
  }
}

void TaskTab::show_graded(const regsim::GradedRun& graded) {
  // Stops at the shorter of the two lists; rows beyond the graded values keep what they showed.
  for (std::size_t i = 0; i < rows_.size() && i < graded.values.size(); ++i) {
    show_row(i, graded.values[i], graded.passed[i]);
  }
  points_->setText(QString("Punkty: %1 / %2").arg(graded.points).arg(graded.most));
}

// Passing false only enables the button again; the "Sprawdzanie…" text stays until show_graded()
// or show_task() replaces it.
void TaskTab::set_checking(bool checking) {
  check_->setEnabled(!checking);
  if (checking) points_->setText("Sprawdzanie…");
}
