#pragma once

#include <string>

#include "run/run_stop.h"

// Why a run stopped, in Polish, in the words of the command line: its
// options and keys (--duration, simulation.dt) are what the user can change.
std::string run_stop_text(const regsim::RunStop& stop);
