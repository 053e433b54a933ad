#pragma once

// What must hold for any input, checked by the fuzz targets and, for the
// inputs kept in fuzz/corpus and fuzz/crashes, by the unit tests.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "text/number_text.h"
#include "io/run_file.h"

namespace regsim::fuzz {

inline bool same_bits(double a, double b) {
  if (std::isnan(a) && std::isnan(b)) return true;
  return std::memcmp(&a, &b, sizeof a) == 0;
}

inline bool same_series(const RunSeries& a, const RunSeries& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const Sample x = a.at(i), y = b.at(i);
    if (!same_bits(x.t, y.t) || !same_bits(x.y, y.y) || !same_bits(x.u, y.u) || !same_bits(x.e, y.e) ||
        !same_bits(x.sp, y.sp)) {
      return false;
    }
  }
  return true;
}

// The text read as a file arriving in small pieces (7 bytes, or about 60
// pieces for a long text), so pieces end inside fields, quotes, line ends
// and characters.
inline RunFileRead read_in_small_pieces(std::string_view text) {
  std::size_t pos = 0;
  const std::size_t step = std::max<std::size_t>(7, text.size() / 61);
  return read_run_file([&](char* buffer, std::size_t size) {
    const std::size_t n = std::min({step, size, text.size() - pos});
    std::memcpy(buffer, text.data() + pos, n);
    pos += n;
    return static_cast<std::ptrdiff_t>(n);
  });
}

// The reader never leaves unequal series, names a line that exists, reads a
// text arriving in pieces as it reads it whole, and whatever it accepts
// survives a write and a second read unchanged.
inline bool run_file_holds(std::string_view text) {
  const RunFileRead read = read_run_file(text);
  const RunFileRead streamed = read_in_small_pieces(text);
  if (read.error.has_value() != streamed.error.has_value() || read.series.has_value() != streamed.series.has_value()) {
    return false;
  }
  if (read.error && (read.error->line != streamed.error->line || read.error->reason != streamed.error->reason)) {
    return false;
  }
  if (read.series && !same_series(*read.series, *streamed.series)) return false;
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
  return !again.error && again.series && same_series(*again.series, s);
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
