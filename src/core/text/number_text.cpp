#include "text/number_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

namespace regsim {

namespace {

constexpr bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// Writes x in the program's number text, with `point` as the decimal
// separator, to `buf` and returns the length. buf must hold 32 characters.
std::size_t write_number(char* buf, double x, char point) {
  if (std::isnan(x)) {
    std::memcpy(buf, "nan", 3);
    return 3;
  }
  if (std::isinf(x)) {
    if (x < 0) {
      std::memcpy(buf, "-inf", 4);
      return 4;
    }
    std::memcpy(buf, "inf", 3);
    return 3;
  }
  // Shortest round-trip digits come from the scientific form; the choice of
  // notation is then made from its exponent.
  std::array<char, 32> sci;
  const auto res = std::to_chars(sci.data(), sci.data() + sci.size(), x, std::chars_format::scientific);
  const char* p = sci.data();
  const char* end = res.ptr;
  std::size_t n = 0;
  if (*p == '-') {
    buf[n++] = '-';
    ++p;
  }
  // The exponent is the last two or three digits after "e+" or "e-".
  const char* e_pos = end - 4;
  if (*e_pos != 'e') --e_pos;
  int exponent = 0;
  for (const char* q = e_pos + 2; q < end; ++q) exponent = exponent * 10 + (*q - '0');
  if (e_pos[1] == '-') exponent = -exponent;

  if (x != 0 && (exponent < -4 || exponent >= 16)) {
    // Scientific: mantissa and exponent exactly as the shortest form has them.
    const std::size_t len = static_cast<std::size_t>(end - p);
    std::memcpy(buf + n, p, len);
    if (buf[n + 1] == '.') buf[n + 1] = point;
    return n + len;
  }

  // Fixed notation: lay the significant digits around the decimal point.
  std::array<char, 20> digits;
  std::size_t nd = 0;
  for (const char* q = p; q < e_pos; ++q) {
    if (*q != '.') digits[nd++] = *q;
  }
  if (x == 0) exponent = 0;
  if (exponent < 0) {
    buf[n++] = '0';
    buf[n++] = point;
    for (int i = -1; i > exponent; --i) buf[n++] = '0';
    std::memcpy(buf + n, digits.data(), nd);
    return n + nd;
  }
  const std::size_t int_digits = static_cast<std::size_t>(exponent) + 1;
  for (std::size_t i = 0; i < int_digits; ++i) buf[n++] = i < nd ? digits[i] : '0';
  buf[n++] = point;
  if (nd > int_digits) {
    std::memcpy(buf + n, digits.data() + int_digits, nd - int_digits);
    n += nd - int_digits;
  } else {
    buf[n++] = '0';
  }
  return n;
}

// Checks the field syntax: [sign] (digits [. digits] | . digits) [e [sign] digits].
bool is_decimal_syntax(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t mantissa_digits = 0;
  while (i < s.size() && is_digit(s[i])) ++i, ++mantissa_digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_digit(s[i])) ++i, ++mantissa_digits;
  }
  if (mantissa_digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++exp_digits;
    if (exp_digits == 0) return false;
  }
  return i == s.size();
}

// Decimal exponent of the leading significant digit of unsigned decimal text
// (saturated), so that a range error can be told apart: positive means the
// value was too large, otherwise too small.
long long leading_magnitude(std::string_view s) {
  long long position = 0;  // of the first non-zero digit, relative to the point
  bool seen_point = false;
  bool found = false;
  std::size_t i = 0;
  for (; i < s.size() && s[i] != 'e' && s[i] != 'E'; ++i) {
    if (s[i] == '.') {
      seen_point = true;
    } else if (!found) {
      if (s[i] != '0') {
        found = true;
        if (seen_point) --position;
      } else if (seen_point) {
        --position;
      }
    } else if (!seen_point) {
      ++position;
    }
  }
  long long exponent = 0;
  if (i < s.size()) {
    ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    for (; i < s.size(); ++i) {
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (s[i] - '0');
    }
    if (negative) exponent = -exponent;
  }
  return position + exponent;
}

// Converts text that passed is_decimal_syntax. Values beyond the largest
// double come back as infinities, values below the smallest as zero.
double convert_decimal(std::string_view s) {
  bool negative = false;
  if (s.front() == '+' || s.front() == '-') {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  double value = 0.0;
  const auto res = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
  if (res.ec == std::errc::result_out_of_range) {
    // from_chars leaves the value alone on a range error; tell overflow from
    // underflow by the sign of the decimal exponent of the leading digit.
    value = leading_magnitude(s) > 0 ? HUGE_VAL : 0.0;
  }
  return negative ? -value : value;
}

}  // namespace

std::string format_number(double x) {
  std::array<char, 32> buf;
  return std::string(buf.data(), write_number(buf.data(), x, '.'));
}

std::size_t write_number_text(char* buf, double x, char point) { return write_number(buf, x, point); }

std::optional<double> parse_number(std::string_view text) {
  const std::string_view s = trim_blanks(text);
  if (!is_decimal_syntax(s)) return std::nullopt;
  const double value = convert_decimal(s);
  if (std::isinf(value)) return std::nullopt;
  return value;
}

std::optional<double> parse_field_number(std::string_view text) {
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) return parse_number(text);
  if (text.find(',', comma + 1) != std::string_view::npos || text.find('.') != std::string_view::npos) {
    return std::nullopt;
  }
  std::string with_point(text);
  with_point[comma] = '.';
  return parse_number(with_point);
}

std::optional<double> parse_file_number(std::string_view text) {
  std::string_view s = trim_blanks(text);
  if (is_decimal_syntax(s)) return convert_decimal(s);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  auto equals_word = [&](std::string_view word) {
    if (s.size() != word.size()) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
      const char c = (s[i] >= 'A' && s[i] <= 'Z') ? static_cast<char>(s[i] - 'A' + 'a') : s[i];
      if (c != word[i]) return false;
    }
    return true;
  };
  if (equals_word("inf") || equals_word("infinity")) return negative ? -HUGE_VAL : HUGE_VAL;
  if (equals_word("nan")) return negative ? -std::nan("") : std::nan("");
  return std::nullopt;
}

std::string format_significant(double x, int digits) {
  // 17 significant digits of any double, its sign, point and exponent fit.
  char buffer[64];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::general, digits);
  return std::string(buffer, written.ptr);
}

double round_significant(double x, int digits) {
  char buffer[64];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::general, digits);
  double read = x;
  std::from_chars(buffer, written.ptr, read);
  return read;
}

}  // namespace regsim
