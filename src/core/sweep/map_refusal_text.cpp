/*
 * Words a refusal in Polish, naming the gain where an axis range is at fault and taking the
 * resolution and delay limits from the constants the checks compare with.
 */
#include "sweep/map_refusal_text.h"

#include "sweep/tuning_map.h"

namespace regsim {

std::string map_refusal_text(const MapRefusal& refusal) {
  using Kind = MapRefusal::Kind;
  // A std::string, so that + can join it to the literals. Kinds that concern no axis leave it
  // unused.
  const std::string name = gain_name(refusal.gain);
  switch (refusal.kind) {
    case Kind::None:
      return {};
    case Kind::SameGains:
      return "osie X i Y muszą pokazywać różne nastawy";
    case Kind::AxisNotFinite:
      return "zakres " + name + " musi być skończony";
    case Kind::AxisReversed:
      return "początek zakresu " + name + " musi być mniejszy niż jego koniec";
    case Kind::LogAxisAtZero:
      return "skala logarytmiczna " + name + " wymaga zakresu powyżej zera";
    case Kind::Resolution:
      return "rozdzielczość musi wynosić od " + std::to_string(MapAxis::kFewest) + " do " +
             std::to_string(MapAxis::kMost) + " punktów";
    case Kind::StepNotPositive:
      return "krok dt musi być dodatni";
    case Kind::DelayTooLong:
      return "opóźnienie dłuższe niż " + std::to_string(kMostMappedDelayTicks) +
             " kroków dt: mapa liczyłaby się zbyt długo (zwiększ dt lub zmniejsz opóźnienie)";
    case Kind::BadDuration:
      break;
  }
  // This limit is written by hand and must change together with kMostStepsPerRun in
  // tuning_map.cpp, which is 1e7.
  return "czas przebiegu musi być dodatni i wynosić najwyżej 10 000 000 kroków dt";
}

}  // namespace regsim
