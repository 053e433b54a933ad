/*
 * Empty or all-blank input counts as a run file, and a "{" beyond the bytes passed goes unseen.
 */
#include "files/file_kind.h"

FileKind file_kind_of(const QByteArray& head) {
  QByteArrayView text(head);
  if (text.startsWith("\xEF\xBB\xBF")) text = text.sliced(3);
  for (const char ch : text) {
    if (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n') continue;
    return ch == '{' ? FileKind::Exercise : FileKind::RunFile;
  }
  return FileKind::RunFile;
}
