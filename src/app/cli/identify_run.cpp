/*
 * Reads a run file into a series, fits a first-order model with dead time to its step and prints
 * the model with its RMS error. read_series hands back either a series or a reason, so
 * run_identify tests the series alone and words reading failures in one place. A failed fit also
 * puts its reason on `err` and leaves `out` empty.
 */
#include "cli/exit_code.h"
#include "cli/identify_run.h"

#include <QFile>
#include <QFileInfo>
#include <ostream>

#include "analysis/identification_text.h"
#include "io/run_file.h"
#include "analysis/step_identification.h"

namespace {

// The series of a run file, or why there is none (in Polish).
struct ReadSeries {
  std::optional<regsim::RunSeries> series;
  QString error;
};

ReadSeries read_series(const QString& path) {
  // A named pipe would hold the read until a writer came.
  if (QFileInfo info(path); info.exists() && !info.isFile()) return {{}, "to nie jest zwykły plik"};
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {{}, file.errorString()};
  // QFile::read returns the bytes read, 0 at the end of the file and -1 on an error; the lambda
  // passes that on unchanged.
  const regsim::RunFileSource source = [&](char* buffer, std::size_t size) -> std::ptrdiff_t {
    return file.read(buffer, static_cast<qint64>(size));
  };
  regsim::RunFileRead read = regsim::read_run_file(source);
  if (read.error) {
    return {{}, QString("wiersz %1: %2").arg(read.error->line).arg(QString::fromStdString(read.error->reason))};
  }
  // Tested before the missing series, so that a read that broke off gives the file's own error and
  // not the message about no rows.
  if (read.stopped) return {{}, file.errorString()};
  if (!read.series) return {{}, "plik nie zawiera żadnego wiersza"};
  return {std::move(read.series), {}};
}

}  // namespace

ExitCode run_identify(const QString& path, std::ostream& out, std::ostream& err) {
  const ReadSeries read = read_series(path);
  if (!read.series) {
    err << QString("Nie wczytano pliku %1: %2.\n").arg(path, read.error).toStdString();
    return ExitCode::Refused;
  }
  const regsim::StepIdentification id = regsim::identify_step(*read.series);
  if (id.failure != regsim::IdentificationFailure::None) {
    err << "Nie zidentyfikowano modelu: " << regsim::identification_failure_text(id.failure) << '\n';
    return ExitCode::Refused;
  }
  out << "Model: " << regsim::first_order_model_text(id.model) << '\n'
      << "Błąd dopasowania (RMS): " << regsim::fit_error_text(id.rms) << '\n';
  return ExitCode::Done;
}
