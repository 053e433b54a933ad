#include "file_saving.h"

#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <unistd.h>

QString save_failure_reason(const QString& path, int error_number, const QString& fallback) {
  const QFileInfo target(path);
  const QString folder = target.absolutePath();
  if (!QFileInfo(folder).isDir()) return QString("folder %1 nie istnieje").arg(folder);
  switch (error_number) {
    case ENOSPC:
    case EDQUOT:
      return "brak miejsca na dysku";
    case EACCES:
    case EPERM:
      return QString("brak uprawnień do zapisu w folderze %1").arg(folder);
    case EROFS:
      return "dysk jest tylko do odczytu";
    case EFBIG:
      return "plik przekroczyłby największy dozwolony rozmiar";
    case ENAMETOOLONG:
      return "nazwa pliku jest za długa";
    case EISDIR:
      return QString("%1 jest folderem").arg(path);
    case EIO:
      return "błąd wejścia-wyjścia dysku";
    default:
      break;
  }
  if (target.exists() && !target.isWritable()) return "plik jest tylko do odczytu";
  if (!target.exists() && !QFileInfo(folder).isWritable()) {
    return QString("brak uprawnień do zapisu w folderze %1").arg(folder);
  }
  return QString("błąd zapisu (%1)").arg(fallback.isEmpty() ? QString("nieznana przyczyna") : fallback);
}

namespace {

// The error number a failed write of Qt's left; a full disk also when Qt
// only kept its own code for it.
int write_error_number(const QSaveFile& file) {
  if (errno != 0) return errno;
  return file.error() == QFileDevice::ResourceError ? ENOSPC : 0;
}

// Syncs what was written to the disk. QSaveFile syncs too but ignores a
// failure, which is where some file systems first report a full disk.
int sync_error_number(QSaveFile& file) {
  const int fd = file.handle();
  if (fd < 0 || ::fsync(fd) == 0) return 0;
  // A file that cannot be synced (not supported) has nothing to report.
  return errno == EINVAL || errno == EROFS ? 0 : errno;
}

}  // namespace

QString save_file(const QString& path, const std::function<bool(const FileSink&)>& write) {
  QSaveFile file(path);
  const QFileInfo target(path);
  // The temporary file QSaveFile writes first needs a folder the user may
  // write to. Without one, a file the user may write is overwritten in
  // place: then a failed save can spoil it, but otherwise it cannot be
  // saved at all.
  if (target.exists() && target.isWritable() && !QFileInfo(target.absolutePath()).isWritable()) {
    file.setDirectWriteFallback(true);
  }
  errno = 0;
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
    return save_failure_reason(path, errno, file.errorString());
  }
  int error_number = 0;
  const FileSink sink = [&](std::string_view piece) {
    const auto size = static_cast<qint64>(piece.size());
    errno = 0;
    if (file.write(piece.data(), size) == size) return true;
    error_number = write_error_number(file);
    return false;
  };
  if (!write(sink)) return save_failure_reason(path, error_number, file.errorString());
  if (const int synced = sync_error_number(file); synced != 0) {
    file.cancelWriting();
    return save_failure_reason(path, synced, file.errorString());
  }
  errno = 0;
  if (!file.commit()) return save_failure_reason(path, errno, file.errorString());
  return {};
}
