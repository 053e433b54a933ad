#include "run_file_saving.h"

#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <new>

#include "run_file.h"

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
    default:
      break;
  }
  if (target.exists() && !target.isWritable()) return "plik jest tylko do odczytu";
  if (!target.exists() && !QFileInfo(folder).isWritable()) {
    return QString("brak uprawnień do zapisu w folderze %1").arg(folder);
  }
  return fallback;
}

QString save_run_file(const QString& path, const regsim::RunSeries& series) {
  QSaveFile file(path);
  const QFileInfo target(path);
  // The temporary file QSaveFile writes first needs a folder the user may
  // write to. Without one, a file the user may write is overwritten in
  // place: then a failed save can spoil it, but otherwise it cannot be
  // saved at all.
  if (target.exists() && target.isWritable() && !QFileInfo(target.absolutePath()).isWritable()) {
    file.setDirectWriteFallback(true);
  }
  int error_number = 0;
  const auto write_piece = [&](std::string_view piece) {
    const auto size = static_cast<qint64>(piece.size());
    errno = 0;
    if (file.write(piece.data(), size) == size) return true;
    error_number = errno;
    return false;
  };
  errno = 0;
  if (!file.open(QIODevice::WriteOnly)) return save_failure_reason(path, errno, file.errorString());
  try {
    if (!regsim::write_run_file(series, write_piece)) return save_failure_reason(path, error_number, file.errorString());
  } catch (const std::bad_alloc&) {
    return "za mało pamięci";
  }
  errno = 0;
  if (!file.commit()) return save_failure_reason(path, errno, file.errorString());
  return {};
}
