#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "run_settings.h"

// Every setting of the window as a plain value: what an exercise file holds.
// Numbers are the values the fields give (a field that is not a number gives
// its default); the two editable lists keep their text as typed. Defaults
// are those of a window just opened.
struct Exercise {
  // plant
  std::optional<QString> preset;  // the item of "Typ obiektu", none while "Wybierz model" shows
  double a = 0.0;
  double b = 1.0;
  double c = 1.0;
  double k = 1.0;
  double delay = 0.0;  // s
  // controller
  QString controller_type = "PID";
  bool controller_enabled = false;  // "Włącz regulator"
  double kp = 1.0;
  double ki = 0.0;
  double kd = 0.0;
  double u_min = -50.0;
  double u_max = 50.0;
  QString anti_windup = "brak";  // an item of "Anti-windup:"
  double tt = 1.0;
  double x_min = 0.1;
  double x_max = 0.1;
  double u_off = 0.0;
  double u_on = 1.0;
  // setpoint
  QString setpoint_type = "Stała";
  double sp_base = 0.0;
  double sp_amp = 1.0;
  double sp_freq = 0.1;
  // disturbance
  bool disturbance_enabled = false;  // "Dodaj zakłócenie"
  double disturbance_amp = 0.05;
  std::optional<std::uint64_t> seed;
  // load
  bool load_enabled = false;  // "Zakłócenie obciążenia"
  double load_amp = 0.0;
  double load_time = 0.0;
  // simulation
  double dt = 0.05;
  double window = 20.0;
  QString pace = "Zegar dt";
  // plots
  bool show_y = true;
  bool show_u = false;
  bool show_e = false;
  bool show_sp = true;

  // The run these settings give once the loop is built from them.
  regsim::RunSettings run_settings() const;

  bool operator==(const Exercise&) const = default;
};
