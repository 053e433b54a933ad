#pragma once

// The exit status of a command-line run, as the README and --help list it.
enum class ExitCode : int {
  Done = 0,
  NotWritten = 1,  // a result could not be written; an older file stays whole
  Refused = 2,     // bad arguments, a bad exercise or a stopped simulation
};
