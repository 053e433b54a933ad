#include "files/file_saving.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "files/regular_file.h"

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

// Why a file at `path` must not be saved over, or an empty text. Only a
// regular file is replaced: the temporary file renamed over a named pipe or
// a device would put an ordinary file in its place. And the save never
// writes in place, which a full disk or a stopped program would leave cut
// off, so an existing file needs a folder that takes the temporary file.
QString refusal_before_saving(const QString& path) {
  struct stat status {};
  if (::stat(QFile::encodeName(path).constData(), &status) != 0) return {};
  if (!S_ISREG(status.st_mode)) {
    return not_a_regular_file(special_file_kind(status.st_mode)) + ", więc nic w nim nie zmieniono";
  }
  // A link is saved through to the file it names, beside that file.
  const QString folder = QFileInfo(QFileInfo(path).canonicalFilePath()).absolutePath();
  if (::access(QFile::encodeName(folder).constData(), W_OK) != 0) {
    return QString("brak prawa zapisu w folderze %1; plik nie został zmieniony").arg(folder);
  }
  return {};
}

}  // namespace

QString save_file(const QString& path, const std::function<bool(const FileSink&)>& write) {
  if (const QString refusal = refusal_before_saving(path); !refusal.isEmpty()) return refusal;
  QSaveFile file(path);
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
