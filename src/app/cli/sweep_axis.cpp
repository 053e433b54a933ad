/*
 * Parses one sweep option into an axis and lists the axis's values. values() relies on a parse
 * that returned an empty text: a refusal leaves the fields set so far in place.
 */
#include "cli/sweep_axis.h"

#include <QStringList>
#include <cmath>

#include "files/exercise_key.h"
#include "sweep/map_axis.h"
#include "text/number_text.h"

std::vector<double> SweepAxis::values() const {
  std::vector<double> v;
  v.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) v.push_back(regsim::grid_value(start, stop, count, geometric, i));
  return v;
}

QString SweepAxis::parse(const QString& text, bool log_sweep) {
  const QString option = log_sweep ? "--log-sweep" : "--sweep";
  geometric = log_sweep;
  // Without '=' indexOf gives -1, and with an empty key 0; `eq <= 0` below refuses both.
  const qsizetype eq = text.indexOf('=');
  const QStringList range = text.mid(eq + 1).split(':');
  if (eq <= 0 || range.size() != 3) {
    return QString("%1: oczekiwano KLUCZ=OD:DO:ILE (jest „%2”)").arg(option, text);
  }
  const QString name = text.left(eq);
  key = find_exercise_key(name);
  Exercise probe;
  if (!key) return QString("%1: nieznany klucz „%2”").arg(option, name);
  // number() points at the key's field inside an Exercise, or is null when the key holds no
  // number; `probe` exists only to ask that.
  if (!key->number(probe)) return QString("%1: klucz „%2” nie jest liczbą").arg(option, name);
  const auto first = regsim::parse_field_number(range[0].toStdString());
  const auto last = regsim::parse_field_number(range[1].toStdString());
  if (!first || !last) return QString("%1 %2: OD i DO muszą być liczbami").arg(option, name);
  bool whole = false;
  count = range[2].toInt(&whole);
  if (!whole || count < 2) return QString("%1 %2: ILE musi być liczbą całkowitą co najmniej 2").arg(option, name);
  start = *first;
  stop = *last;
  // Every value lies between the two ends, and every range is one interval.
  for (const double end : {start, stop}) {
    if (const QString refusal = key->range.refusal(name, end); !refusal.isEmpty()) return option + ": " + refusal;
  }
  // Both ends must lie on the same side of zero: 1:100 and -100:-1 pass, while -1:10 and 0:10 are
  // refused.
  if (log_sweep && !((start > 0 && stop > 0) || (start < 0 && stop < 0))) {
    return QString("%1 %2: OD i DO muszą mieć ten sam znak i być różne od zera").arg(option, name);
  }
  return {};
}
