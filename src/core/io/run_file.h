#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "series/run_series.h"
#include "threads/worker_threads.h"

namespace regsim {

// The run file: UTF-8, CR LF after every record, ";" between fields, header
// "t;y;u;e;sp", values as number text with a decimal comma, whole-number
// zeros as "0".
std::string write_run_file(const RunSeries& series);

// Receives the text of a run file piece by piece, in order; returns false
// to stop writing (a failed write).
using RunFileSink = std::function<bool(std::string_view)>;

// Writes the same text to `sink` without holding all of it at once, the
// formatting of later pieces overlapping the writing of earlier ones.
// Returns false when the sink failed.
bool write_run_file(const RunSeries& series, const RunFileSink& sink, const ThreadStarter& start_thread = {});

struct RunFileError {
  std::size_t line;    // 1-based line of the file where the fault is
  std::string reason;  // Polish, for the user
};

struct RunFileRead {
  // Empty when the file holds no record at all: nothing to load.
  std::optional<RunSeries> series;
  // Set when the file is refused; `series` is then empty too.
  std::optional<RunFileError> error;
  // The read stopped before the end (cancelled, or the source failed):
  // neither a series nor an error.
  bool stopped = false;
};

// Hands the next bytes of a run file: fills `buffer` with up to `size`
// bytes and returns how many; 0 at the end, negative when reading failed.
using RunFileSource = std::function<std::ptrdiff_t(char* buffer, std::size_t size)>;

struct RunFileReadOptions {
  // Told the bytes read so far after every piece of a source; false stops
  // the read.
  std::function<bool(std::size_t bytes_read)> progress;
  ThreadStarter start_thread;
};

// Reads a run file by the usual CSV rules (";" separator, double-quote
// quoting, CR LF / LF / CR line ends). The first record is skipped whatever
// it holds; the first five fields of every further record are read as reals,
// a decimal comma or point alike; further fields are ignored and not kept,
// so a record of any length costs no memory beyond its first five fields. A
// short record, a value that is not a number, a blank line between records
// or text that is not UTF-8 refuses the whole file.
//
// Values go straight into the columns of the new series, large texts parsed
// in parallel pieces. Out of memory comes back as std::bad_alloc, on the
// calling thread.
RunFileRead read_run_file(std::string_view text, const RunFileReadOptions& options = {});

// The same, for text read from `source` a piece at a time: memory holds one
// piece of the file besides the series being built.
RunFileRead read_run_file(const RunFileSource& source, const RunFileReadOptions& options = {});

}  // namespace regsim
