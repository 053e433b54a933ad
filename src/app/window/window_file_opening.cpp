#include "window/window_file_opening.h"

#include <QFile>

#include "window/control_system_gui.h"
#include "files/file_kind.h"
#include "files/regular_file.h"

namespace {

// Nothing for a file that is not a regular one: it goes on to the run-file
// reader, which says what it is; a pipe opened here would hold the window
// before it ever showed.
QByteArray head_of(const QString& path) {
  RegularFile opened = RegularFile::open(path);
  if (!opened.is_open()) return {};
  QFile file;
  file.open(opened.release(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
  return file.read(64);
}

}  // namespace

void open_file_in_window(ControlSystemGUI& window, const QString& path) {
  if (file_kind_of(head_of(path)) == FileKind::RunFile) {
    window.files().open_run_file(path);
  } else {
    window.files().open_exercise(path);
  }
}
