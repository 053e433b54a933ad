#pragma once

#include <iosfwd>

#include "cli/command_line.h"
#include "cli/run_pictures.h"

// Does what a command line that needs no window asks for (help, version, a
// refusal, a batch run or sweep), writing to `out` and `err`; returns the
// exit code.
// `pictures` draws what --plot, --report and --reports ask for.
int run_command_line(const CommandLine& command, std::ostream& out, std::ostream& err,
                     const RunPictures& pictures = {});
