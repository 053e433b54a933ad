#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <thread>

#include "figures/loop_figures.h"
#include "plot/plot_index.h"
#include "io/run_file.h"

// Reads a run file on a thread of its own, streaming it into a new series,
// so the window keeps ticking and repainting meanwhile; tells the window on
// its own thread when the read has ended. Every run file the window reads,
// the run's and a reference, comes through here, one at a time.
class RunFileLoader : public QObject {
  Q_OBJECT

 public:
  // What a read is for; handed back with its outcome.
  enum class Purpose : std::uint8_t { Run, Reference };

  // How a read ended.
  struct Outcome {
    QString path;
    Purpose purpose = Purpose::Run;
    regsim::RunFileRead read;
    // Why the read could not end with a series or a refusal (no such file,
    // not a regular file, out of memory), in Polish; empty otherwise.
    QString failure;
    bool cancelled = false;
    // For a run: the quality figures of the series read, for the loop
    // described at the start, worked out on the reading thread.
    std::optional<regsim::LoopFigures> figures;
    // The plot's index of the series read, built on the reading thread too.
    regsim::PlotIndex index;
  };

  using Reader = std::function<regsim::RunFileRead(const regsim::RunFileSource&, const regsim::RunFileReadOptions&)>;

  explicit RunFileLoader(QObject* parent = nullptr);
  ~RunFileLoader() override;

  // Starts reading `path` and, for a run, working out the quality figures
  // of what it holds for the loop `loop`; does nothing while a read is
  // running. Anything but a regular file is refused before it is opened: a
  // named pipe would hold the read, and the program's end, until a writer
  // came.
  void start(const QString& path, Purpose purpose = Purpose::Run, const regsim::LoopContext& loop = {});
  // The running read stops at its next piece; the outcome says cancelled.
  void cancel() { cancelled_ = true; }
  bool busy() const { return busy_; }
  qint64 bytes_read() const { return bytes_read_; }
  // The outcome of the read that has just ended (valid in `finished`).
  Outcome take_outcome() { return std::move(outcome_); }

  // Seams for the tests: how threads start, and the reading itself.
  regsim::ThreadStarter start_thread;
  Reader read = [](const regsim::RunFileSource& source, const regsim::RunFileReadOptions& options) {
    return regsim::read_run_file(source, options);
  };

 signals:
  void finished();

 private:
  void work(const QString& path, Purpose purpose, const regsim::LoopContext& loop);
  void read_file(int fd, Outcome& outcome, const std::optional<regsim::LoopContext>& loop);
  void end();

  std::thread worker_;
  bool busy_ = false;
  std::atomic<bool> cancelled_{false};
  std::atomic<qint64> bytes_read_{0};
  Outcome outcome_;
};
