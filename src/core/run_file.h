#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "run_series.h"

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
bool write_run_file(const RunSeries& series, const RunFileSink& sink);

struct RunFileError {
  std::size_t line;    // 1-based line of the file where the fault is
  std::string reason;  // Polish, for the user
};

struct RunFileRead {
  // Empty when the file holds no record at all: nothing to load.
  std::optional<RunSeries> series;
  // Set when the file is refused; `series` is then empty too.
  std::optional<RunFileError> error;
};

// Reads a run file by the usual CSV rules (";" separator, double-quote
// quoting, CR LF / LF / CR line ends). The first record is skipped whatever
// it holds; the first five fields of every further record are read as reals,
// a decimal comma or point alike; further fields are ignored. A short record,
// a value that is not a number, a blank line between records or text that is
// not UTF-8 refuses the whole file.
RunFileRead read_run_file(std::string_view text);

}  // namespace regsim
