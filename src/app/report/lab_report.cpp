/*
 * Turns an exercise, its optional solution and grading, and the figures of a run into the display
 * texts of a report. The main path copies or formats each section from one set of facts, and adds
 * the grading sections just when the exercise has a task. A second path builds a shorter report
 * for a solution that was not graded, through the same criterion and point helpers, so both list
 * criteria alike. The captions are made separately from a run series. Nothing here keeps state
 * between calls.
 */
#include "report/lab_report.h"

#include <cmath>

#include "analysis/settings_analysis.h"
#include "figures/figure_lines.h"
#include "files/exercise_key.h"
#include "report/setting_texts.h"
#include "text/number_text.h"

#ifndef REGSIM_VERSION
// Without a version from the build, reports name the program "regsim ?".
#define REGSIM_VERSION "?"
#endif

namespace {

// The length is passed along because a string_view need not end in a null character.
QString utf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// A sample's time as the figures give times: 30.000000000000288 is 30 s.
QString time_text(double t) { return QString::fromStdString(regsim::figure_text(t, "s")); }

QString date_text(const QDateTime& when) { return when.isValid() ? when.toString("yyyy-MM-dd HH:mm") : "—"; }

// A stability figure comes as a number: exactly 1.0 reads "stabilna", any other value
// "niestabilna". It is handled before the number formatting, which would print the bare number.
QString value_text(const regsim::Criterion& c, std::optional<double> value) {
  if (!value) return "—";
  if (c.figure == regsim::GradedFigure::Stable) return *value == 1.0 ? "stabilna" : "niestabilna";
  // A margin never reached, as "Analiza" writes it.
  if (std::isinf(*value)) return "∞";
  return QString::fromStdString(regsim::figure_text(value, regsim::graded_figure_unit(c.figure)));
}

// Values and passed flags are matched to criteria by index, so a graded run must keep the task's
// order, with a flag for each value. A null run, or one with fewer values than criteria, leaves
// the remaining rows at a dash and Missing.
std::vector<LabReport::Criterion> criterion_rows(const Task& task, const regsim::GradedRun* graded) {
  std::vector<LabReport::Criterion> rows;
  for (std::size_t i = 0; i < task.criteria.size(); ++i) {
    const regsim::Criterion& c = task.criteria[i];
    LabReport::Criterion row{QString::fromStdString(regsim::criterion_label(c, '.')), "—", LabReport::Mark::Missing,
                             c.points};
    if (graded && i < graded->values.size()) {
      row.value = value_text(c, graded->values[i]);
      // A criterion without a value stays Missing instead of counting as Failed.
      if (graded->values[i]) row.mark = graded->passed[i] ? LabReport::Mark::Passed : LabReport::Mark::Failed;
    }
    rows.push_back(row);
  }
  return rows;
}

// Criteria worth 2, 3 and 5 points give 10; a task without criteria gives 0.
int most_points(const Task& task) {
  int most = 0;
  for (const regsim::Criterion& c : task.criteria) most += c.points;
  return most;
}

std::vector<LabReport::Line> details_of(const LabReport::Facts& facts) {
  const std::optional<Solution>& solution = facts.exercise.solution;
  std::vector<LabReport::Line> details;
  details.push_back({"Autor:", solution && !solution->author.isEmpty() ? solution->author : "—"});
  details.push_back({"Data raportu:", date_text(facts.made)});
  if (solution && !solution->saved.isEmpty()) details.push_back({"Rozwiązanie zapisane:", solution->saved});
  QString program = QString("regsim %1").arg(REGSIM_VERSION);
  // The saved name is compared with the whole "regsim <version>" text, not the bare version, so
  // the note appears only when the two texts differ.
  if (solution && !solution->program.isEmpty() && solution->program != program) {
    program += QString(" (rozwiązanie zapisane programem %1)").arg(solution->program);
  }
  details.push_back({"Program:", program});
  details.push_back({"Ćwiczenie:", facts.source});
  details.push_back({"SHA-256:", facts.sha256, true});
  return details;
}

// Takes any range whose elements have a label and a text; both are copied into QStrings, so the
// range may be a temporary.
std::vector<LabReport::Line> lines_of(const auto& lines) {
  std::vector<LabReport::Line> out;
  for (const auto& line : lines) out.push_back({utf8(line.label), utf8(line.text), false});
  return out;
}

// Rows follow the order of exercise_keys(). Without a task no setting is marked as locked.
std::vector<LabReport::Setting> setting_rows(const Exercise& exercise) {
  std::vector<LabReport::Setting> rows;
  for (const ExerciseKey& key : exercise_keys()) {
    rows.push_back({setting_label(key), key.dotted(), setting_value(key, exercise),
                    exercise.task && locked_by(*exercise.task, key)});
  }
  return rows;
}

}  // namespace

LabReport LabReport::of(const Facts& facts) {
  const Exercise& e = facts.exercise;
  LabReport report;
  report.program = QString("regsim %1").arg(REGSIM_VERSION);
  report.title = e.task ? e.task->title : QString("Raport z przebiegu");
  if (e.task) report.task_text = e.task->text;
  report.details = details_of(facts);
  if (e.task) {
    // Points into facts, so it is used only within this call; null means the task has no grading,
    // which still lists its criteria and shows 0 points.
    const regsim::GradedRun* graded = facts.graded ? &*facts.graded : nullptr;
    report.criteria = criterion_rows(*e.task, graded);
    report.grading = QString("Kryteria sprawdzone na przebiegu od spoczynku o długości %1 z ustawieniami z tabeli "
                             "„Ustawienia”, tak jak ocenia regsim --grade.")
                         .arg(time_text(e.task->duration));
    if (graded && graded->failure) {
      report.grading += " Symulacja zatrzymana: " + QString::fromStdString(graded->failure.plant_reason) + ".";
    }
    report.points = QString("Punkty: %1 / %2").arg(graded ? graded->points : 0).arg(most_points(*e.task));
  }
  report.run = facts.run;
  report.figures = lines_of(regsim::figure_lines(facts.figures));
  report.analysis = lines_of(regsim::settings_analysis_lines(e.run));
  report.settings = setting_rows(e);
  report.remarks = facts.remarks;
  return report;
}

QString LabReport::from_rest_caption(const regsim::RunSeries& series, double dt) {
  if (series.empty()) return "Przebieg od spoczynku bez próbek.";
  // The last sample's time is read only after the empty check, since back() on an empty deque is
  // undefined.
  QString caption = QString("Przebieg od spoczynku do t = %1, krok dt = %2 s")
                        .arg(time_text(series.t_data().back()), QString::fromStdString(regsim::format_number(dt)));
  // The time window may have dropped the first samples, as the window does.
  if (series.t_data().front() > 0) {
    // Samples from 20 s to 30 s give "do t = 30 s" and this note with 20 s; a series starting at 0
    // gets no note.
    caption += QString("; wykres pokazuje okno czasu od t = %1").arg(time_text(series.t_data().front()));
  }
  return caption + ".";
}

// Names both ends of the samples and, unlike the other caption, does not say that the run began
// from rest.
QString LabReport::window_caption(const regsim::RunSeries& series) {
  if (series.empty()) return "Przebieg w oknie programu: brak próbek.";
  return QString("Przebieg pokazany w oknie programu: próbki od t = %1 do t = %2.")
      .arg(time_text(series.t_data().front()), time_text(series.t_data().back()));
}

// Sections for the run, figures, analysis and settings keep their defaults here, and the details
// carry no checksum line.
LabReport LabReport::not_graded(const Task& task, const QString& source, const QString& author, const QString& reason,
                                const QDateTime& made) {
  LabReport report;
  report.program = QString("regsim %1").arg(REGSIM_VERSION);
  report.title = task.title;
  report.task_text = task.text;
  report.details = {{"Autor:", author.isEmpty() ? QString("—") : author},
                    {"Data raportu:", date_text(made)},
                    {"Program:", report.program},
                    {"Ćwiczenie:", source}};
  report.not_graded_reason = "Nie oceniono: " + reason;
  report.criteria = criterion_rows(task, nullptr);
  report.points = QString("Punkty: 0 / %1").arg(most_points(task));
  return report;
}
