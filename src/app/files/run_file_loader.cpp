/*
 * Runs one file read at a time on a worker thread and returns to the window's thread through a
 * queued call. start launches work, which opens the file, has read_file fill an Outcome, stores
 * that in outcome_ and posts end; end joins the thread, clears busy_ and emits finished.
 * cancelled_ and bytes_read_ are atomic because both threads touch them during a read.
 */
#include "files/run_file_loader.h"

#include <QFile>
#include <new>

#include "files/regular_file.h"

namespace {

QString not_regular(const QString& path, const QString& kind) {
  return QString("Nie wczytano %1: %2.").arg(path, not_a_regular_file(kind));
}

}  // namespace

RunFileLoader::RunFileLoader(QObject* parent) : QObject(parent) {}

RunFileLoader::~RunFileLoader() {
  // The flag first, so that the join waits for the next check of it and not for the whole file.
  cancel();
  if (worker_.joinable()) worker_.join();
}

void RunFileLoader::start(const QString& path, Purpose purpose, const regsim::LoopContext& loop) {
  if (busy_) return;
  busy_ = true;
  cancelled_ = false;
  bytes_read_ = 0;
  // Path and loop are captured by value: the caller's references may be gone before the thread
  // runs.
  auto job = [this, path, purpose, loop] { work(path, purpose, loop); };
  try {
    worker_ = start_thread ? start_thread(job) : std::thread(job);
  } catch (...) {
    // No thread to be had: read here, the window waiting as it used to.
    job();
  }
}

void RunFileLoader::work(const QString& path, Purpose purpose, const regsim::LoopContext& loop) {
  Outcome outcome;
  outcome.path = path;
  outcome.purpose = purpose;
  RegularFile file = RegularFile::open(path);
  if (!file.special_kind().isEmpty()) {
    outcome.failure = not_regular(path, file.special_kind());
  } else if (!file.is_open()) {
    outcome.failure = QString("Nie udało się otworzyć pliku %1:\n%2").arg(path, file.failure());
  } else {
    // The descriptor passes to read_file, and a reference goes without a loop, so it gets no
    // figures.
    read_file(file.release(), outcome, purpose == Purpose::Run ? loop : std::optional<regsim::LoopContext>());
  }
  outcome.cancelled = cancelled_;
  outcome_ = std::move(outcome);
  // The window hears of the end on its own thread, between two of its events.
  QMetaObject::invokeMethod(this, &RunFileLoader::end, Qt::QueuedConnection);
}

void RunFileLoader::read_file(int fd, Outcome& outcome, const std::optional<regsim::LoopContext>& loop) {
  const QString& path = outcome.path;
  try {
    QFile file;
    // AutoCloseHandle makes the QFile own the descriptor: it is closed on every way out,
    // exceptions included.
    file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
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
    // A cancel also cuts the read short, but is no failure and gets no message.
    if (outcome.read.stopped && !cancelled_) {
      outcome.failure = QString("Nie udało się odczytać pliku %1:\n%2").arg(path, file.errorString());
    }
    // Indexing a million samples for the plot, or working out their
    // figures, would stall the window's next repaint by tens of
    // milliseconds; here nobody waits for them.
    if (outcome.read.series && !cancelled_) outcome.index = regsim::PlotIndex(*outcome.read.series);
    if (loop && outcome.read.series && !cancelled_) {
      outcome.figures.emplace();
      outcome.figures->follow(*outcome.read.series, *loop);
    }
  } catch (const std::bad_alloc&) {
    // Drops whatever was already built, so a failure never comes with half a result.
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
}

void RunFileLoader::end() {
  // Not joinable when start ran the job itself. Otherwise the join must come before the next
  // start, as assigning to a joinable std::thread ends the program.
  if (worker_.joinable()) worker_.join();
  busy_ = false;
  emit finished();
}
