#pragma once

#include <QString>
#include <functional>
#include <string_view>

// Receives the bytes of a file piece by piece, in order; false when the
// piece could not be written.
using FileSink = std::function<bool(std::string_view)>;

// Saves a file whole or not at all, for every file the window writes. What
// `write` hands its sink goes to a temporary file beside `path`, unbuffered,
// so that no failing write hides in a buffer flushed too late to be noticed;
// it is synced to the disk and renamed over `path` only when every write and
// the sync succeeded, so an existing file stays as it was on any failure.
// Nothing is written in place: an existing file in a folder that takes no
// temporary file is refused, and so is anything at `path` that is not a
// regular file (a named pipe, a device), which the rename would replace.
// `write` returns false when it stopped (its sink failed). Returns the Polish
// reason of the failure, or an empty text.
QString save_file(const QString& path, const std::function<bool(const FileSink&)>& write);

// Why a save to `path` failed, from the folder as it stands and the system
// error number of the call that failed; `fallback` (Qt's text) when neither
// tells more.
QString save_failure_reason(const QString& path, int error_number, const QString& fallback);
