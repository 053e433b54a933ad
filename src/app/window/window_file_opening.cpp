/*
 * Chooses between run file and exercise by the first 64 bytes, not the name; an unreadable file is
 * judged by an empty head.
 */
#include "window_file_opening.h"

#include <QFile>

#include "control_system_gui.h"
#include "file_kind.h"

namespace {

QByteArray head_of(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.read(64) : QByteArray();
}

}  // namespace

void open_file_in_window(ControlSystemGUI& window, const QString& path) {
  if (file_kind_of(head_of(path)) == FileKind::RunFile) {
    window.open_run_file(path);
  } else {
    window.open_exercise(path);
  }
}
