#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace regsim {

// The program's one way of writing a real: the shortest text that reads back
// as the same double, fixed notation for 1e-4 <= |x| < 1e16 (always with a
// decimal point), scientific otherwise ("1e-05", "1.5e+16"); "inf", "-inf",
// "nan" for the non-finite values. Independent of the process locale.
std::string format_number(double x);

// The ten digits 0-9, whatever the locale says.
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Writes the same text to `buf`, which must hold 32 characters, with `point`
// as the decimal separator; returns the length. For writers that assemble
// whole lines themselves.
std::size_t write_number_text(char* buf, double x, char point);

// The number syntax with a decimal point: optional sign, digits with an
// optional decimal point, optional exponent, surrounding blanks. Anything
// else, including infinities, nan, hexadecimal and values too large for a
// double, is not a number.
std::optional<double> parse_number(std::string_view text);

// `x` with `digits` significant digits, as printf("%.<digits>g") writes it
// in the C locale whatever the process locale: the figures, gains and
// frequencies the program shows.
std::string format_significant(double x, int digits);
// The number that text reads back as: what a field holds once it shows `x`.
double round_significant(double x, int digits);

// What a parameter field accepts: the syntax above, or the same with one
// decimal comma in place of the point ("2,5"), as Polish users type numbers
// and as the run files write them. A text with a comma and a point, or with
// two commas, is not a number: 1.000,5 could mean either.
std::optional<double> parse_field_number(std::string_view text);

// What a run file accepts in a value: the field syntax above, plus the words
// inf, infinity and nan (any case, optionally signed), and magnitudes beyond
// the largest double, which read as infinities.
std::optional<double> parse_file_number(std::string_view text);

}  // namespace regsim
