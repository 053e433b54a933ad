/*
 * Puts a range into Polish words and, for a value that contains() rejects, builds the refusal
 * around them.
 */
#include "files/number_range.h"

#include <QStringList>

#include "text/number_text.h"

namespace {

QString number(double value) { return QString::fromStdString(regsim::format_number(value)); }

}  // namespace

QString NumberRange::text() const {
  // A limit left at its default means no bound and goes unmentioned.
  const bool bounded_below = low > -std::numeric_limits<double>::max();
  const bool bounded_above = high < std::numeric_limits<double>::max();
  QStringList parts;
  if (bounded_below) parts << QString("%1 %2").arg(low_open ? ">" : "≥", number(low));
  if (bounded_above) parts << QString("≤ %1").arg(number(high));
  if (parts.isEmpty()) return "liczby skończonej";
  return "liczby " + parts.join(" i ");
}

QString NumberRange::refusal(const QString& dotted, double value) const {
  // NaN fails every comparison, so even the default range refuses it.
  if (contains(value)) return {};
  return QString("Klucz „%1”: %2 poza zakresem, oczekiwano %3").arg(dotted, number(value), text());
}
