#include "run_file_loader.h"

#include <QFile>
#include <new>

RunFileLoader::RunFileLoader(QObject* parent) : QObject(parent) {}

RunFileLoader::~RunFileLoader() {
  cancel();
  if (worker_.joinable()) worker_.join();
}

void RunFileLoader::start(const QString& path, const regsim::LoopContext& loop) {
  if (busy_) return;
  busy_ = true;
  cancelled_ = false;
  bytes_read_ = 0;
  auto job = [this, path, loop] { work(path, loop); };
  try {
    worker_ = start_thread ? start_thread(job) : std::thread(job);
  } catch (...) {
    // No thread to be had: read here, the window waiting as it used to.
    job();
  }
}

void RunFileLoader::work(const QString& path, const regsim::LoopContext& loop) {
  Outcome outcome;
  outcome.path = path;
  try {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
      outcome.failure = QString("Nie udało się otworzyć pliku %1:\n%2").arg(path, file.errorString());
    } else {
      const regsim::RunFileSource source = [&](char* buffer, std::size_t size) -> std::ptrdiff_t {
        if (cancelled_) return -1;
        return file.read(buffer, static_cast<qint64>(size));
      };
      regsim::RunFileReadOptions options;
      options.start_thread = start_thread;
      options.progress = [this](std::size_t bytes) {
        bytes_read_ = static_cast<qint64>(bytes);
        return !cancelled_;
      };
      outcome.read = read(source, options);
      if (outcome.read.stopped && !cancelled_) {
        outcome.failure = QString("Nie udało się odczytać pliku %1:\n%2").arg(path, file.errorString());
      }
      // Reading a million samples' figures would stall the window's next
      // repaint by tens of milliseconds; here nobody waits for them.
      if (outcome.read.series && !cancelled_) {
        outcome.index = regsim::PlotIndex(*outcome.read.series);
        outcome.figures.emplace();
        outcome.figures->follow(*outcome.read.series, loop);
      }
    }
  } catch (const std::bad_alloc&) {
    outcome.read = {};
    outcome.figures.reset();
    outcome.index = {};
    outcome.failure = QString("Za mało pamięci, aby wczytać plik %1.").arg(path);
  } catch (const std::exception& e) {
    outcome.read = {};
    outcome.figures.reset();
    outcome.index = {};
    outcome.failure = QString("Nie udało się wczytać pliku %1:\n%2").arg(path, QString::fromLocal8Bit(e.what()));
  }
  outcome.cancelled = cancelled_;
  outcome_ = std::move(outcome);
  // The window hears of the end on its own thread, between two of its events.
  QMetaObject::invokeMethod(this, &RunFileLoader::end, Qt::QueuedConnection);
}

void RunFileLoader::end() {
  if (worker_.joinable()) worker_.join();
  busy_ = false;
  emit finished();
}
