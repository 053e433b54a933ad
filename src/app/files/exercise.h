#pragma once

#include <QString>
#include <optional>

#include "pacing/pace_clock.h"
#include "run/run_settings.h"
#include "files/task.h"

// Every setting of the window as a plain value: what an exercise file holds.
// The run's own settings are a regsim::RunSettings, whose members' starting
// values are the defaults of every setting a run reads; the window's own
// (the preset shown, the pace, the plots) start here as a window just
// opened shows them. Numbers are the values the fields give (a field that
// is not a number gives its default).
struct Exercise {
  regsim::RunSettings run;
  std::optional<QString> preset;  // the item of "Typ obiektu", none while "Wybierz model" shows
  // The two editable lists give a kind (run.controller, run.setpoint); a
  // text that names none of their items is kept as typed besides, because
  // a file or the window writes back what it was given ("pid" builds the
  // two-position controller and is saved as "pid", not as "Dwupozycyjny")
  // and a batch run's warning quotes it.
  std::optional<QString> controller_text;
  std::optional<QString> setpoint_text;
  regsim::PaceMode pace = regsim::PaceMode::TickClock;  // "Tempo:"
  bool show_y = true;
  bool show_u = false;
  bool show_e = false;
  bool show_sp = true;
  // A task handed out with the exercise, and the solution's signature.
  std::optional<Task> task;
  std::optional<Solution> solution;

  bool operator==(const Exercise&) const = default;
};
