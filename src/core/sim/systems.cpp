#include "systems.h"

#include <stdexcept>

namespace regsim {

void throw_no_derivative() {
  // Dividing by b = 0 would flood the run with inf and nan; stop instead.
  throw std::domain_error("Obiekt z a = 0 i b = 0 nie ma pochodnej: równanie jest nieokreślone.");
}

}  // namespace regsim
