#pragma once

// What must hold for any input, checked by the fuzz targets and, for the
// inputs kept in fuzz/corpus and fuzz/crashes, by the unit tests.
#include <cmath>
#include <cstring>
#include <string_view>

#include "number_text.h"
#include "run_file.h"

namespace regsim::fuzz {

inline bool same_bits(double a, double b) {
  if (std::isnan(a) && std::isnan(b)) return true;
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// The reader never leaves unequal series, names a line that exists, and
// whatever it accepts survives a write and a second read unchanged.
inline bool run_file_holds(std::string_view text) {
  const RunFileRead read = read_run_file(text);
  if (read.error) {
    std::size_t lines = 1;
    for (const char c : text) lines += c == '\n' || c == '\r';
    return !read.series && read.error->line >= 1 && read.error->line <= lines && !read.error->reason.empty();
  }
  if (!read.series) return text.empty();
  const RunSeries& s = *read.series;
  if (s.y_data().size() != s.size() || s.u_data().size() != s.size() || s.e_data().size() != s.size() ||
      s.sp_data().size() != s.size()) {
    return false;
  }
  const RunFileRead again = read_run_file(write_run_file(s));
  if (again.error || !again.series || again.series->size() != s.size()) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const Sample a = s.at(i), b = again.series->at(i);
    if (!same_bits(a.t, b.t) || !same_bits(a.y, b.y) || !same_bits(a.u, b.u) || !same_bits(a.e, b.e) ||
        !same_bits(a.sp, b.sp)) {
      return false;
    }
  }
  return true;
}

// A number the field accepts is finite, reads the same in a run file, and
// its number text reads back to the same bits.
inline bool number_text_holds(std::string_view text) {
  const auto field = parse_number(text);
  const auto file = parse_file_number(text);
  if (!field) return true;
  if (!std::isfinite(*field)) return false;
  if (!file || !same_bits(*file, *field)) return false;
  const auto back = parse_number(format_number(*field));
  return back && same_bits(*back, *field);
}

}  // namespace regsim::fuzz
