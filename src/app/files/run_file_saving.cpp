/*
 * Writes a series through save_file and turns running out of memory into a returned message.
 */
#include "files/run_file_saving.h"

#include <new>

#include "files/file_saving.h"
#include "io/run_file.h"

QString save_run_file(const QString& path, const regsim::RunSeries& series) {
  try {
    return save_file(path, [&series](const FileSink& sink) { return regsim::write_run_file(series, sink); });
  } catch (const std::bad_alloc&) {
    return "za mało pamięci";
  }
}
