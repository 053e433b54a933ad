#include "io/run_file.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <vector>

#include "text/number_text.h"

namespace regsim {

namespace {

// Writes one value of a record to `p`; returns the end of what was written.
char* put_value(char* p, double value, bool whole_zero) {
  if (whole_zero) {
    *p = '0';
    return p + 1;
  }
  // Decimal comma, as spreadsheets in Polish expect.
  return p + write_number_text(p, value, ',');
}

// Records [first, last) of the series, appended to `out`.
void write_rows(std::string& out, const RunSeries& series, std::size_t first, std::size_t last) {
  const auto& t = series.t_data();
  const auto& y = series.y_data();
  const auto& u = series.u_data();
  const auto& e = series.e_data();
  const auto& sp = series.sp_data();
  // A record is assembled in a local buffer and appended once.
  std::array<char, 5 * 32 + 8> line;
  for (std::size_t i = first; i < last; ++i) {
    char* p = line.data();
    p = put_value(p, t[i], series.is_whole_zero(i, Sample::T));
    *p++ = ';';
    p = put_value(p, y[i], series.is_whole_zero(i, Sample::Y));
    *p++ = ';';
    p = put_value(p, u[i], series.is_whole_zero(i, Sample::U));
    *p++ = ';';
    p = put_value(p, e[i], series.is_whole_zero(i, Sample::E));
    *p++ = ';';
    p = put_value(p, sp[i], series.is_whole_zero(i, Sample::SP));
    *p++ = '\r';
    *p++ = '\n';
    out.append(line.data(), static_cast<std::size_t>(p - line.data()));
  }
}

// Large runs are formatted in parallel blocks: a million-row file otherwise
// keeps the window busy for most of a second.
constexpr std::size_t kRowsPerBlock = 10'000;
// Room for five values of full precision; untouched reserve costs no memory.
constexpr std::size_t kBytesPerRow = 5 * 24 + 2;

}  // namespace

bool write_run_file(const RunSeries& series, const RunFileSink& sink, const ThreadStarter& start_thread) {
  if (!sink("t;y;u;e;sp\r\n")) return false;
  const std::size_t n = series.size();
  // Rounds of `width` blocks are formatted side by side while the previous
  // round goes to the sink, so formatting and writing overlap and only two
  // rounds of text are ever held.
  const std::size_t width = WorkerThreads::parts_for(n, kRowsPerBlock);
  const std::size_t block = std::max<std::size_t>(1, std::min(kRowsPerBlock, n / width + 1));
  std::array<std::vector<std::string>, 2> rounds{std::vector<std::string>(width), std::vector<std::string>(width)};
  auto format_block = [&](std::size_t r, std::size_t k) {
    const std::size_t first = std::min(n, (r * width + k) * block);
    const std::size_t last = std::min(n, first + block);
    std::string& text = rounds[r % 2][k];
    text.clear();
    text.reserve((last - first) * kBytesPerRow);
    write_rows(text, series, first, last);
  };
  bool ok = true;
  auto send_round = [&](std::size_t r) {
    for (const std::string& text : rounds[r % 2]) {
      if (ok && !text.empty()) ok = sink(text);
    }
  };
  const WorkerThreads workers(start_thread);
  const std::size_t round_count = (n + width * block - 1) / (width * block);
  for (std::size_t r = 0; r < round_count && ok; ++r) {
    // After the first round, the first slice (this thread) hands the sink the
    // round before while the others format this one.
    const std::size_t sending = r > 0 ? 1 : 0;
    workers.run(width + sending, [&](std::size_t part) {
      if (part < sending) {
        send_round(r - 1);
      } else {
        format_block(r, part - sending);
      }
    });
  }
  if (round_count > 0 && ok) send_round(round_count - 1);
  return ok;
}

std::string write_run_file(const RunSeries& series) {
  std::string out;
  out.reserve(16 + series.size() * kBytesPerRow);
  write_run_file(series, [&out](std::string_view piece) {
    out.append(piece);
    return true;
  });
  return out;
}

}  // namespace regsim
