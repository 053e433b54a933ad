#pragma once

#include <string>

#include "sweep/map_refusal.h"

namespace regsim {

// The refusal in Polish as the tab and the tests show it; empty for none.
std::string map_refusal_text(const MapRefusal& refusal);

}  // namespace regsim
