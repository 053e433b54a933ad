/*
 * Reads a whole run file into memory, parses it and keeps the series with its plot index; every
 * failed check returns before either member is touched.
 */
#include "reference_run.h"

#include <QFile>

#include "run_file.h"

std::optional<QString> ReferenceRun::load(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    return QString("Nie udało się otworzyć pliku %1:\n%2").arg(path, file.errorString());
  }
  const QByteArray bytes = file.readAll();
  regsim::RunFileRead read =
      regsim::read_run_file(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  if (read.error) {
    return QString("Nie wczytano pliku %1.\nWiersz %2: %3")
        .arg(path)
        .arg(read.error->line)
        .arg(QString::fromStdString(read.error->reason));
  }
  // Also guards the dereferences below, which need a series to be present.
  if (!read.series || read.series->empty()) {
    return QString("Plik %1 nie zawiera żadnej próbki.").arg(path);
  }
  // The index must be built before the move below empties the series it is built from.
  index_ = regsim::PlotIndex(*read.series);
  series_ = std::move(*read.series);
  return std::nullopt;
}
