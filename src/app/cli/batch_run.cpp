#include "cli/exit_code.h"
#include "cli/batch_run.h"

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

ExitCode run_once(const Exercise& exercise, const BatchOptions& options, std::ostream& out, std::ostream& err) {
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
  // The figures follow the run as it goes only when they are printed.
  const regsim::FollowedRun followed =
      options.figures ? regsim::run_with_figures(run, length) : regsim::FollowedRun{regsim::run_from_rest(run, length), {}};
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
  if (options.figures) {
    for (const regsim::FigureLine& line : regsim::figure_lines(followed.figures)) {
      out << line.label << ' ' << line.text << '\n';
    }
  }
  return ExitCode::Done;
}

}  // namespace

ExitCode run_batch(const BatchOptions& options, std::ostream& out, std::ostream& err) {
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
  return run_once(exercise, options, out, err);
}
