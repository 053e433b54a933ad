/*
 * Copies the flat settings into a RunSettings, turning stored names into its kinds and leaving out
 * preset, pace and plot flags; the brace lists are positional, so their order must match the
 * target types.
 */
#include "exercise.h"

#include "setting_names.h"

regsim::RunSettings Exercise::run_settings() const {
  regsim::RunSettings s;
  s.plant = {a, b, c, k};
  s.controller = controller_kind_of(controller_type);
  s.delay = delay;
  s.pid = {kp, ki, kd, u_min, u_max, anti_windup_of(anti_windup), tt};
  s.two_position = {x_min, x_max, u_off, u_on};
  s.closed_loop = controller_enabled;
  s.setpoint = setpoint_kind_of(setpoint_type);
  s.sp_base = sp_base;
  s.sp_amp = sp_amp;
  s.sp_freq = sp_freq;
  s.disturbance = disturbance_enabled;
  s.disturbance_amp = disturbance_amp;
  s.seed = seed;
  s.load = {load_enabled, load_amp, load_time};
  s.dt = dt;
  s.window = window;
  return s;
}
