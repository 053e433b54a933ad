/*
 * Opens a path for reading when it names a regular file, and keeps one owner for the descriptor.
 * Moves and release() leave -1 in the object they take it from, which keeps its destructor from
 * closing a descriptor that now belongs elsewhere.
 */
#include "files/regular_file.h"

#include <QFile>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

QString special_file_kind(mode_t mode) {
  if (S_ISREG(mode)) return {};
  if (S_ISFIFO(mode)) return "potok nazwany";
  if (S_ISDIR(mode)) return "folder";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "urządzenie";
  if (S_ISSOCK(mode)) return "gniazdo";
  return "plik specjalny";
}

QString not_a_regular_file(const QString& kind) { return QString("to nie jest zwykły plik, lecz %1").arg(kind); }

RegularFile RegularFile::open(const QString& path) {
  RegularFile file;
  const QByteArray name = QFile::encodeName(path);
  struct stat status {};
  // A failed stat falls through: the open below then fails as well and supplies the reason.
  if (::stat(name.constData(), &status) == 0 && !S_ISREG(status.st_mode)) {
    file.special_kind_ = special_file_kind(status.st_mode);
    file.failure_ = not_a_regular_file(file.special_kind_);
    return file;
  }
  const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    QFile probe(path);
    probe.open(QIODevice::ReadOnly);  // for Qt's word on why it cannot be opened
    file.failure_ = probe.errorString();
    return file;
  }
  // Asks about the descriptor, not the name, so a later swap cannot change the answer. The object
  // does not own it yet, hence the explicit close.
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    file.special_kind_ = special_file_kind(status.st_mode);
    file.failure_ = not_a_regular_file(file.special_kind_);
    ::close(fd);
    return file;
  }
  // Reads of a regular file never wait anyway; cleared so that nothing
  // reading it later has to think about it.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  file.fd_ = fd;
  return file;
}

RegularFile::RegularFile(RegularFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      failure_(std::move(other.failure_)),
      special_kind_(std::move(other.special_kind_)) {}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
  // Without this test, moving an object to itself would close its descriptor and keep the dead
  // number.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    failure_ = std::move(other.failure_);
    special_kind_ = std::move(other.special_kind_);
  }
  return *this;
}

RegularFile::~RegularFile() {
  if (fd_ >= 0) ::close(fd_);
}

// Gives -1 when nothing is open or on a second call.
int RegularFile::release() { return std::exchange(fd_, -1); }
