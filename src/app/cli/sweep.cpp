#include "cli/exit_code.h"
#include "cli/sweep.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

#include "cli/batch_run.h"
#include "files/exercise_key.h"
#include "figures/figure_lines.h"
#include "files/file_saving.h"
#include "analysis/loop_analysis.h"
#include "analysis/loop_analysis_text.h"
#include "text/number_text.h"
#include "files/run_file_saving.h"
#include "analysis/point_run.h"
#include "cli/run_stop_text.h"
#include "threads/worker_threads.h"

namespace {

// Beyond this the table would take hours to fill: most likely a typing error.
constexpr double kMostCombinations = 1e7;

void put_number(std::string& row, double value) {
  char text[32];
  row.append(text, regsim::write_number_text(text, value, ','));
}

std::string_view without_colon(std::string_view label) {
  return label.ends_with(':') ? label.substr(0, label.size() - 1) : label;
}

// The swept values, combination by combination.
class SweepGrid {
 public:
  explicit SweepGrid(const std::vector<SweepAxis>& axes) {
    for (const SweepAxis& axis : axes) {
      keys_.push_back(axis.key);
      values_.push_back(axis.values());
      total_ *= values_.back().size();
    }
  }

  std::size_t size() const { return total_; }

  // Combination `index`, the last axis varying fastest.
  std::vector<double> at(std::size_t index) const {
    std::vector<double> v(values_.size());
    for (std::size_t k = values_.size(); k-- > 0;) {
      v[k] = values_[k][index % values_[k].size()];
      index /= values_[k].size();
    }
    return v;
  }

  std::string header() const {
    std::string line;
    for (const ExerciseKey* key : keys_) line += key->dotted().toStdString() + ';';
    line += "ρ;Stabilność (symulacja)";
    for (std::string_view label : regsim::kFigureLabels) line.append(";").append(without_colon(label));
    return line + "\r\n";
  }

  // What one run from rest with combination `index` gives its row: worked
  // out by a worker, put into words by the writer, which has the time.
  struct Outcome {
    std::vector<double> values;
    regsim::TickMapVerdict verdict;
    regsim::PointRun run;
  };
  Outcome run(const Exercise& base, std::size_t index, const regsim::RunLength& length) const {
    Exercise exercise = base;
    Outcome outcome{at(index), {}, {}};
    for (std::size_t k = 0; k < keys_.size(); ++k) *keys_[k]->number(exercise) = outcome.values[k];
    const regsim::RunSettings settings = exercise.run;
    // Of the analysis the table shows ρ and its verdict only; ρ also tells
    // the figures whether the loop has a rest, without a second eigen-solve.
    outcome.verdict = regsim::tick_map_verdict(settings.plant, settings.dt, settings.make_controller(),
                                               settings.closed_loop, settings.delay_ticks_at(settings.dt));
    const bool linear = outcome.verdict.scope == regsim::AnalysisScope::Linear;
    const regsim::FigureNeeds needs{true, linear ? outcome.verdict.rho : std::nan("")};
    outcome.run = regsim::run_point(settings, length, needs);
    return outcome;
  }

  // Why the run stopped, naming its combination.
  std::string failure_text(const Outcome& outcome) const {
    return describe(outcome.values) + ": " + run_stop_text(outcome.run.failure);
  }

  // The row of the table of a run that went its whole length.
  std::string row_text(const Outcome& outcome) const {
    std::string line;
    for (double value : outcome.values) {
      put_number(line, value);
      line += ';';
    }
    append_analysis(line, outcome.verdict);
    for (const regsim::FigureLine& figure : regsim::figure_lines(outcome.run.figures)) {
      line += ';';
      if (figure.value) put_number(line, *figure.value);
    }
    return line + "\r\n";
  }

 private:
  static void append_analysis(std::string& line, const regsim::TickMapVerdict& verdict) {
    // ρ is shown only where the loop has a linear analysis.
    if (verdict.scope == regsim::AnalysisScope::Linear) put_number(line, verdict.rho);
    line += ';';
    line += regsim::simulation_text(verdict);
  }

  std::string describe(const std::vector<double>& values) const {
    std::string text = "przebieg";
    for (std::size_t k = 0; k < keys_.size(); ++k) {
      text += (k ? ", " : " ") + keys_[k]->dotted().toStdString() + "=" + regsim::format_number(values[k]);
    }
    return text;
  }

  std::vector<const ExerciseKey*> keys_;
  std::vector<std::vector<double>> values_;
  std::size_t total_ = 1;
};

// Runs made by the workers wait here, at most `capacity` of them, until
// the writer takes them in order; a worker runs ahead of the writer by at
// most that many runs.
class RowQueue {
 public:
  using Outcome = SweepGrid::Outcome;

  // `capacity` must leave room for kRowsAwaited rows ahead of the writer.
  RowQueue(std::size_t total, std::size_t capacity)
      : total_(total), slots_(std::max(capacity, 2 * kRowsAwaited)), ready_(slots_.size()) {}

  // The next combination to run, or nothing when all are taken or the sweep
  // was stopped.
  std::optional<std::size_t> take() {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return stopped_ || next_ >= total_ || next_ < written_ + slots_.size(); });
    if (stopped_ || next_ >= total_) return std::nullopt;
    return next_++;
  }

  void put(std::size_t index, Outcome row) {
    std::lock_guard lock(mutex_);
    slots_[index % slots_.size()] = std::move(row);
    ready_[index % slots_.size()] = true;
    // Only the row the writer waits for wakes it.
    if (awaited_ && *awaited_ == index) row_ready_.notify_one();
  }

  // The run of combination `index`, the one after the last taken; nothing
  // once stopped.
  std::optional<Outcome> row(std::size_t index) {
    std::unique_lock lock(mutex_);
    const std::size_t slot = index % slots_.size();
    if (!ready_[slot] && !stopped_) {
      // Each wait costs a wake-up on both threads: wait for a few rows at
      // once, then for this one alone if it is still not there.
      await(lock, std::min(index + kRowsAwaited - 1, total_ - 1));
      if (!ready_[slot]) await(lock, index);
    }
    if (!ready_[slot]) return std::nullopt;
    ready_[slot] = false;
    ++written_;
    room_.notify_all();
    return std::move(slots_[slot]);
  }

  void stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    room_.notify_all();
    row_ready_.notify_all();
  }

 private:
  static constexpr std::size_t kRowsAwaited = 16;

  void await(std::unique_lock<std::mutex>& lock, std::size_t index) {
    awaited_ = index;
    row_ready_.wait(lock, [&] { return stopped_ || ready_[index % slots_.size()]; });
    awaited_.reset();
  }

  std::mutex mutex_;
  std::condition_variable room_;       // takers wait here for the writer
  std::condition_variable row_ready_;  // the writer waits here for a row
  const std::size_t total_;
  std::size_t next_ = 0;
  std::size_t written_ = 0;
  std::optional<std::size_t> awaited_;
  std::vector<Outcome> slots_;
  std::vector<bool> ready_;
  bool stopped_ = false;
};

// "Przegląd: 1234 z 10000 przebiegów" on a terminal, at most ten times a
// second; nothing when standard error goes to a file or a pipe.
class Progress {
 public:
  Progress(std::ostream& err, std::size_t total) : err_(err), total_(total), shown_(isatty(STDERR_FILENO) == 1) {}

  void update(std::size_t done) {
    if (!shown_) return;
    const auto now = std::chrono::steady_clock::now();
    if (done < total_ && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    err_ << "\rPrzegląd: " << done << " z " << total_ << " przebiegów" << std::flush;
    shown_line_ = done < total_;
    if (!shown_line_) err_ << '\n';
  }

  // Ends a line left unfinished by a sweep that stopped, so that the
  // message that follows starts a line of its own.
  void finish() {
    if (shown_line_) err_ << '\n';
    shown_line_ = false;
  }

 private:
  std::ostream& err_;
  std::size_t total_;
  bool shown_;
  bool shown_line_ = false;
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace

// Why some combination cannot make a run, or an empty text. Each axis has
// both its ends in its key's range, so every value is; what is left is
// limits the wrong way round, worst where u_min is highest and u_max
// lowest.
QString combination_refusal(const Exercise& base, const std::vector<SweepAxis>& axes) {
  Exercise worst = base;
  for (const SweepAxis& axis : axes) {
    double* value = axis.key->number(worst);
    if (value == &worst.run.pid.u_min) *value = std::max(axis.start, axis.stop);
    if (value == &worst.run.pid.u_max) *value = std::min(axis.start, axis.stop);
  }
  return exercise_refusal(worst);
}

ExitCode run_sweep(const Exercise& base, const BatchOptions& options, std::ostream& err) {
  if (const QString reason = combination_refusal(base, options.sweeps); !reason.isEmpty()) {
    err << "Przegląd: " << reason.toStdString() << ".\n";
    return ExitCode::Refused;
  }
  double combinations = 1;
  for (const SweepAxis& axis : options.sweeps) combinations *= axis.count;
  if (combinations > kMostCombinations) {
    err << QString("Przegląd miałby %1 przebiegów; najwięcej można %2.\n")
               .arg(combinations, 0, 'f', 0)
               .arg(kMostCombinations, 0, 'f', 0)
               .toStdString();
    return ExitCode::Refused;
  }
  const SweepGrid grid(options.sweeps);
  const regsim::RunLength length{options.steps, options.duration};
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t threads = std::min<std::size_t>(options.threads ? options.threads : cores, grid.size());
  RowQueue queue(grid.size(), 64 * threads);
  std::mutex failure_mutex;
  std::string failure;
  const auto work = [&](std::size_t) {
    try {
      while (const auto index = queue.take()) {
        SweepGrid::Outcome outcome = grid.run(base, *index, length);
        if (outcome.run.failure) {
          std::lock_guard lock(failure_mutex);
          if (failure.empty()) failure = grid.failure_text(outcome);
          queue.stop();
          return;
        }
        queue.put(*index, std::move(outcome));
      }
    } catch (...) {
      // The writer waits for this worker's row: it must not wait for ever.
      queue.stop();
      throw;
    }
  };
  // The writer is this thread: it takes the rows in order while the
  // workers make them.
  regsim::WorkerTeam workers = regsim::WorkerThreads(options.start_thread).start(threads, work);
  if (workers.started() < threads) {
    // A system short of threads or memory: a sweep on fewer threads than
    // asked would only look slower than it should.
    queue.stop();
    workers.join();
    err << QString("Nie udało się uruchomić wątku przeglądu (uruchomiono %1 z %2): system odmówił kolejnego "
                   "wątku (brak pamięci albo limit wątków); podaj mniej w --threads.\n")
               .arg(workers.started())
               .arg(threads)
               .toStdString();
    return ExitCode::Refused;
  }

  // Whole or not at all, through the same save as every other file: the
  // rows are put into words and handed to it as the workers finish their
  // runs, in order.
  Progress progress(err, grid.size());
  const QString write_failure = save_file(options.table, [&](const FileSink& sink) {
    if (!sink(grid.header())) return false;
    for (std::size_t i = 0; i < grid.size(); ++i) {
      const std::optional<SweepGrid::Outcome> row = queue.row(i);
      if (!row || !sink(grid.row_text(*row))) return false;
      progress.update(i + 1);
    }
    return true;
  });
  queue.stop();
  workers.join();
  progress.finish();
  if (!failure.empty()) {
    err << "Symulacja zatrzymana, " << failure << '\n';
    return ExitCode::Refused;
  }
  if (!write_failure.isEmpty()) {
    err << QString("Nie udało się zapisać pliku %1: %2.\n").arg(options.table, write_failure).toStdString();
    return ExitCode::NotWritten;
  }
  return ExitCode::Done;
}
