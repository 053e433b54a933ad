#include "cli/exit_code.h"
#include "cli/batch_run.h"

#include <QDateTime>
#include <algorithm>
#include <ostream>

#include "files/exercise_file.h"
#include "files/exercise_key.h"
#include "figures/figure_lines.h"
#include "cli/run_stop_text.h"
#include "cli/heap_reserve.h"
#include "cli/model_request.h"
#include "text/number_text.h"
#include "text/polish_count.h"
#include "files/run_file_saving.h"
#include "cli/sweep.h"
#include "files/text_excerpt.h"
#include "files/figure_file.h"
#include "grading/graded_run.h"
#include "report/file_digest.h"
#include "report/lab_report.h"

namespace {

std::ostream& operator<<(std::ostream& os, const QString& text) { return os << text.toStdString(); }

// Texts the window would take too, but that are most likely typing errors
// in an exercise written by hand.
void warn_about_list_texts(const Exercise& exercise, std::ostream& err) {
  if (const auto& text = exercise.setpoint_text) {
    err << QString("Uwaga: typ wartości zadanej „%1” nie jest żadnym z „Stała”, „Sinusoidalna”, „Schodkowa”: "
                   "wartość zadana wynosi 0.\n")
               .arg(text_excerpt(*text));
  }
  if (const auto& text = exercise.controller_text) {
    err << QString("Uwaga: typ regulatora „%1” to nie „PID”: użyty zostanie regulator dwupozycyjny.\n")
               .arg(text_excerpt(*text));
  }
}

// The window says this on its status line; a batch run used to write a file
// that began far into the run as if nothing had been left out.
void warn_about_kept_limit(const regsim::Run& run, std::ostream& err) {
  constexpr regsim::PolishNoun kept{"zachowaną próbkę", "zachowane próbki", "zachowanych próbek"};
  err << "Uwaga: przebieg przekroczył " << regsim::polish_count(run.kept_sample_limit(), kept)
      << ": najstarsze odrzucono, bo okno czasu ich nie usuwa; zachowane próbki zaczynają się od t = "
      << regsim::format_number(run.series().t_data().front()) << " s.\n";
}

}  // namespace

std::size_t batch_memory(const regsim::RunSettings& settings, const regsim::RunLength& length) {
  // Five columns and the whole-zero flags; the writer's text in rounds
  // (two rounds of a 10 000-row block per core).
  constexpr double kBytesPerSample = 48.0;
  constexpr double kWriter = 8.0 * 1024 * 1024;
  const double steps = length.steps ? static_cast<double>(*length.steps) : *length.duration / settings.dt;
  double kept = std::min(steps + 1, static_cast<double>(regsim::Run::kDefaultKeptSampleLimit));
  if (settings.dt > 0 && settings.window >= 0) kept = std::min(kept, settings.window / settings.dt + 2);
  if (!(kept >= 0)) return 0;
  // A run short enough to keep in a few megabytes is left to the allocator.
  if (kept * kBytesPerSample < kWriter) return 0;
  return static_cast<std::size_t>(kept * kBytesPerSample + kWriter);
}

namespace {

// Before the run: a name no figure or report is written under would
// otherwise be found out only after it.
ExitCode refuse_picture_names(const BatchOptions& options, std::ostream& err) {
  if (!options.plot.isEmpty() && !is_figure_file(options.plot)) {
    err << QString("Nie udało się zapisać wykresu do pliku %1: %2.\n").arg(options.plot, figure_type_refusal());
    return ExitCode::NotWritten;
  }
  if (!options.report.isEmpty() && !is_report_file(options.report)) {
    err << QString("Nie udało się zapisać raportu do pliku %1: %2.\n").arg(options.report, report_type_refusal());
    return ExitCode::NotWritten;
  }
  return ExitCode::Done;
}

// The report of the run: with a task, its criteria checked as --grade
// checks them, on a run from rest of the task's length.
LabReport batch_report(const Exercise& exercise, const BatchOptions& options, const regsim::Run& run,
                       const regsim::FigureValues& figures) {
  LabReport::Facts facts;
  facts.exercise = exercise;
  facts.source = options.exercise;
  facts.sha256 = sha256_of_file(options.exercise);
  facts.made = QDateTime::currentDateTime();
  facts.run = LabReport::from_rest_caption(run.series(), run.settings().dt);
  facts.figures = figures;
  if (exercise.task) facts.graded = regsim::grade_run(exercise.run, exercise.task->duration, exercise.task->criteria);
  QStringList sets;
  for (const auto& [key, value] : options.sets) sets << key + "=" + value;
  if (!sets.isEmpty()) facts.remarks << "Ustawienia pliku zmienione opcją --set: " + sets.join(", ") + ".";
  return LabReport::of(facts);
}

// --plot and --report, after the run; the first that fails ends the batch.
ExitCode draw_pictures(const Exercise& exercise, const BatchOptions& options, const regsim::Run& run,
                       const regsim::FigureValues& figures, const RunPictures& pictures, std::ostream& err) {
  // Only the program, which has a painter, hands them in.
  const QString no_painter = "rysowanie niedostępne";
  if (!options.plot.isEmpty()) {
    const QString reason = pictures.plot ? pictures.plot(options.plot, run, exercise) : no_painter;
    if (!reason.isEmpty()) {
      err << QString("Nie udało się zapisać wykresu do pliku %1: %2.\n").arg(options.plot, reason.simplified());
      return ExitCode::NotWritten;
    }
  }
  if (!options.report.isEmpty()) {
    const QString reason = pictures.report
                               ? pictures.report(options.report, batch_report(exercise, options, run, figures), &run,
                                                 exercise)
                               : no_painter;
    if (!reason.isEmpty()) {
      err << QString("Nie udało się zapisać raportu do pliku %1: %2.\n").arg(options.report, reason);
      return ExitCode::NotWritten;
    }
  }
  return ExitCode::Done;
}

ExitCode run_once(const Exercise& exercise, const BatchOptions& options, std::ostream& out, std::ostream& err,
                  const RunPictures& pictures) {
  if (const ExitCode refused = refuse_picture_names(options, err); refused != ExitCode::Done) return refused;
  const regsim::RunSettings settings = exercise.run;
  const regsim::RunLength length{options.steps, options.duration};
  // Before the heap is given the memory of a run that will not start.
  if (const regsim::RunStop refusal = regsim::length_refusal(length, settings.dt)) {
    err << "Symulacja zatrzymana: " << run_stop_text(refusal) << '\n';
    return ExitCode::Refused;
  }
  reserve_heap(batch_memory(settings, length));
  // Nobody watches a batch run: its series needs no plot summary.
  regsim::Run run(settings);
  run.set_kept_sample_limit(options.kept_sample_limit);
  // The figures follow the run as it goes only when they are printed or reported.
  const bool followed_figures = options.figures || !options.report.isEmpty();
  const regsim::FollowedRun followed = followed_figures ? regsim::run_with_figures(run, length)
                                                        : regsim::FollowedRun{regsim::run_from_rest(run, length), {}};
  if (followed.failure) {
    err << "Symulacja zatrzymana: " << run_stop_text(followed.failure) << '\n';
    return ExitCode::Refused;
  }
  if (run.dropped_beyond_kept_limit()) warn_about_kept_limit(run, err);
  // What the window's status line says of a diverged run; the run itself
  // went the whole length, so the status stays 0.
  if (const std::string notice = run.divergence().notice(); !notice.empty()) err << "Uwaga: " << notice << '\n';
  if (!options.output.isEmpty()) {
    const QString reason = save_run_file(options.output, run.series());
    if (!reason.isEmpty()) {
      err << QString("Nie udało się zapisać pliku %1: %2.\n").arg(options.output, reason);
      return ExitCode::NotWritten;
    }
  }
  if (const ExitCode drawn = draw_pictures(exercise, options, run, followed.figures, pictures, err);
      drawn != ExitCode::Done) {
    return drawn;
  }
  if (options.figures) {
    for (const regsim::FigureLine& line : regsim::figure_lines(followed.figures)) {
      out << line.label << ' ' << line.text << '\n';
    }
  }
  return ExitCode::Done;
}

}  // namespace

ExitCode run_batch(const BatchOptions& options, std::ostream& out, std::ostream& err, const RunPictures& pictures) {
  const ExerciseRead read = read_exercise_file(options.exercise);
  if (!read.exercise) {
    err << QString("Nie wczytano ćwiczenia %1: %2\n").arg(options.exercise, read.error);
    return ExitCode::Refused;
  }
  Exercise exercise = *read.exercise;
  for (const auto& [key, value] : options.sets) {
    const QString reason = find_exercise_key(key)->read_text(value, exercise);
    if (!reason.isEmpty()) {
      err << "--set: " << reason << ".\n";
      return ExitCode::Refused;
    }
  }
  // After every --set: one may move u_max above the u_min another sets.
  if (const QString reason = exercise_refusal(exercise); !reason.isEmpty()) {
    err << (options.sets.empty() ? "" : "--set: ") << reason << ".\n";
    return ExitCode::Refused;
  }
  warn_about_list_texts(exercise, err);
  if (options.analysis || !options.tune.isEmpty()) return run_model_request(exercise, options, out, err);
  if (!options.sweeps.empty() || !options.table.isEmpty()) return run_sweep(exercise, options, err);
  return run_once(exercise, options, out, err, pictures);
}
