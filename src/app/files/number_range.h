#pragma once

#include <QString>
#include <limits>

// The values a numeric setting of an exercise may take: finite numbers from
// `low` to `high`, `low` itself left out when `low_open`. Values outside
// give runs that cannot mean anything (a step of 0 s, time running
// backwards, a time window below zero), which a file or a --set refuses
// while the window's fields keep their own reading of them.
struct NumberRange {
  double low = -std::numeric_limits<double>::max();
  double high = std::numeric_limits<double>::max();
  bool low_open = false;

  bool contains(double value) const {
    return (low_open ? value > low : value >= low) && value <= high;
  }
  // "liczby > 0 i ≤ 1000000", "liczby ≥ 0", "liczby skończonej".
  QString text() const;
  // "Klucz „KEY”: VALUE poza zakresem, oczekiwano …", or an empty text
  // when `value` is in the range.
  QString refusal(const QString& dotted, double value) const;
};
