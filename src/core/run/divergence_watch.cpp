/*
 * Words what the watch has seen as Polish notices. The inline saw() passes the first sample
 * holding inf or nan here to be copied, and notice() builds its text from that copy whenever
 * asked.
 */
#include "run/divergence_watch.h"

#include <array>
#include <charconv>
#include <cmath>

#include "figures/loop_figures.h"
#include "text/number_text.h"

namespace regsim {

namespace {

// The time as the status line gives it, two decimals in any locale.
std::string fixed2(double t) {
  // The largest double takes 309 digits, a sign, a point and two decimals, 313 characters, so the
  // conversion cannot run out of room.
  std::array<char, 320> text;
  const auto end = std::to_chars(text.data(), text.data() + text.size(), t, std::chars_format::fixed, 2);
  return std::string(text.data(), end.ptr);
}

}  // namespace

void DivergenceWatch::saw_non_finite(const Sample& sample, std::uint64_t number) {
  first_non_finite_ = sample;
  first_non_finite_number_ = number;
  // An output past every range has diverged too.
  diverged_ = true;
}

std::string DivergenceWatch::notice() const {
  // Tested first because saw_non_finite() sets diverged_ too: the other order would hide the
  // sample's number and values.
  if (first_non_finite_) return non_finite_notice(*first_non_finite_, first_non_finite_number_);
  return diverged_ ? divergence_notice() : std::string();
}

std::string divergence_notice() { return "Wyjście obiektu rośnie bez ograniczeń (niestabilny układ lub za duży krok dt)."; }

std::string non_finite_notice(const Sample& sample, std::uint64_t number) {
  std::string values;
  const std::pair<const char*, double> columns[] = {{"y", sample.y}, {"u", sample.u}, {"e", sample.e}, {"SP", sample.sp}};
  for (const auto& [name, value] : columns) {
    if (std::isfinite(value)) continue;
    if (!values.empty()) values += ", ";
    values += std::string(name) + " = " + format_number(value);
  }
  if (values.empty()) return {};
  return "Pierwsza próbka przebiegu z wartością nieskończoną lub nieokreśloną: nr " + std::to_string(number) +
         ", t = " + fixed2(sample.t) + " s (" + values + ").";
}

}  // namespace regsim
