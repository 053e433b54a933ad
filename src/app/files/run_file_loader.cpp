#include "run_file_loader.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <new>
#include <sys/stat.h>

namespace {

// What a file that is not a regular one is, for the message; empty for a
// regular file.
QString kind_of_special(mode_t mode) {
  if (S_ISREG(mode)) return {};
  if (S_ISFIFO(mode)) return "potok nazwany";
  if (S_ISDIR(mode)) return "folder";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "urządzenie";
  if (S_ISSOCK(mode)) return "gniazdo";
  return "plik specjalny";
}

QString not_regular(const QString& path, const QString& kind) {
  return QString("Nie wczytano %1: to nie jest zwykły plik, lecz %2.").arg(path, kind);
}

}  // namespace

RunFileLoader::RunFileLoader(QObject* parent) : QObject(parent) {}

RunFileLoader::~RunFileLoader() {
  cancel();
  if (worker_.joinable()) worker_.join();
}

void RunFileLoader::start(const QString& path, Purpose purpose, const regsim::LoopContext& loop) {
  if (busy_) return;
  busy_ = true;
  cancelled_ = false;
  bytes_read_ = 0;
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
  const QByteArray name = QFile::encodeName(path);
  struct stat status {};
  int fd = -1;
  if (::stat(name.constData(), &status) == 0 && !S_ISREG(status.st_mode)) {
    outcome.failure = not_regular(path, kind_of_special(status.st_mode));
  } else if ((fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) < 0) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);  // for Qt's word on why it cannot be opened
    outcome.failure = QString("Nie udało się otworzyć pliku %1:\n%2").arg(path, file.errorString());
  } else if (::fstat(fd, &status) == 0 && !S_ISREG(status.st_mode)) {
    // Swapped for something else since it was looked at; opened without
    // waiting, so a pipe has not held the read.
    ::close(fd);
    outcome.failure = not_regular(path, kind_of_special(status.st_mode));
  } else {
    read_file(fd, outcome, purpose == Purpose::Run ? loop : std::optional<regsim::LoopContext>());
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
  if (worker_.joinable()) worker_.join();
  busy_ = false;
  emit finished();
}
