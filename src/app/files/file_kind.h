#pragma once

#include <QByteArray>

// What a file given to the program is, told by its content: an exercise is
// a JSON object, so its first character (after a byte-order mark and
// blanks) is "{"; anything else is taken for a run file.
enum class FileKind { RunFile, Exercise };

FileKind file_kind_of(const QByteArray& head);
