#include "sim/systems.h"

#include <stdexcept>
#include <string>

namespace regsim {

void throw_no_derivative() {
  // Dividing by b = 0 would flood the run with inf and nan; stop instead.
  throw std::domain_error("Obiekt z a = 0 i b = 0 nie ma pochodnej: równanie jest nieokreślone.");
}

void throw_delay_too_long(std::size_t ticks) {
  throw std::length_error("Opóźnienie obiektu to " + std::to_string(ticks) +
                          " kroków dt, a najwięcej można " + std::to_string(DelayLine::kMostLength) +
                          " (tyle próbek mieści przebieg): skróć opóźnienie albo zwiększ dt.");
}

}  // namespace regsim
