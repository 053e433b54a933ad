#pragma once

#include <QString>
#include <optional>
#include <utility>
#include <vector>

#include "run/run.h"
#include "cli/sweep_axis.h"
#include "threads/worker_threads.h"

// What `regsim --batch` was asked to do, its arguments checked for form;
// the exercise and the --set values are read when it runs.
struct BatchOptions {
  QString exercise;
  // Exactly one of the two: samples to record after the start sample, or
  // the time the last of them must reach.
  std::optional<long long> steps;
  std::optional<double> duration;
  QString output;                                 // run file; empty: none
  std::vector<std::pair<QString, QString>> sets;  // --set KEY=VALUE, in order
  bool figures = false;
  std::vector<SweepAxis> sweeps;  // in the order given; the first varies slowest
  QString table;                  // the sweep's results
  // The figure of the run (PNG, SVG or PDF) and its lab report (PDF); empty: none.
  QString plot;
  QString report;
  unsigned threads = 0;           // 0: one per processor
  // --analysis and --tune: what the loop of the exercise is, not a run of it
  // (but for the relay experiment, which reads the run's last cycle).
  bool analysis = false;
  QString tune;                   // poles, zn, relay, simc, amigo, lambda; empty: none
  std::optional<double> settling;  // s, for poles
  std::optional<double> lambda;    // s, for lambda
  // Beyond this a sweep gains nothing on any machine it runs on, and each
  // thread costs its stack: a typing error more likely than a wish.
  static constexpr unsigned kMostThreads = 256;
  // Seam for the tests: a run of 20 million samples is too large for them.
  std::size_t kept_sample_limit = regsim::Run::kDefaultKeptSampleLimit;
  // Seam for the tests: how a sweep starts a worker thread (empty: as
  // std::thread does), so that a refusal can be made at any thread.
  regsim::ThreadStarter start_thread;
};
