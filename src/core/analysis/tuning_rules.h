#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "figures/loop_figures.h"
#include "analysis/pid_tuning.h"
#include "run/run_settings.h"
#include "sim/systems.h"

// The tuning rules a course teaches by name, each from what it needs: the
// exact critical gain of the simulated P loop (Ziegler–Nichols), the last
// cycle of an on/off run (the relay experiment), or a dead-time model of
// the plant (SIMC). The gains are plain gains, as the program's PID uses
// them: ki = kp/Ti, kd = kp·Td.
namespace regsim {

enum class RuleFailure : std::uint8_t {
  None,
  BadStep,           // dt not a positive finite step
  UndefinedPlant,    // a = 0 and b = 0
  NoInput,           // k = 0: u does not reach the plant
  DelayTooLong,      // more delay ticks than the exact analysis takes
  UnstablePlant,     // the P loop diverges already with the smallest gain
  NoCriticalGain,    // no positive gain brings the P loop to the boundary
  SamplingCritical,  // it reaches it at λ = -1: an oscillation of the step itself
  NoCycle,           // the run holds no complete on/off cycle
  SamplingCycle,     // the cycle is shorter than ten steps: the relay rings with the sampling
  FlatCycle,         // the cycle's amplitude is zero
  Oscillatory,       // complex plant poles: no first-order fit
  Integrating,       // c = 0: the plant has no steady gain
  NotInertial,       // a plant pole in the right half-plane
  NoDeadTime,        // a model with L = 0: AMIGO divides by it
  BadModel,          // a model gain of zero or a time constant not positive
  BadSpeed,          // a closed-loop time constant (τc, λ) that leaves no positive gain
};

// P, PI, PID; after them Ziegler–Nichols' named PID variants: Pessen's
// integral rule, "some overshoot" and "no overshoot".
enum class Variant : std::uint8_t { P, PI, PID, Pessen, SomeOvershoot, NoOvershoot };

struct RuleGains {
  Variant variant;
  PidGains gains;
};

// The derivative filter a rule's gains come with: Tf = Td/10, Td = Kd/Kp,
// for a rule that gives a derivative part; 0 (no filter) otherwise.
double rule_filter_time(const PidGains& gains);

// Ku and Tu: the P gain at which the loop oscillates without growing or
// decaying, and the period of that oscillation.
struct CriticalPoint {
  double ku;
  double tu;                     // s
  std::complex<double> lambda;   // the tick map's eigenvalue on the unit circle; 0 for an estimate
};

struct CriticalSearch {
  RuleFailure failure = RuleFailure::None;
  std::optional<CriticalPoint> point;
};

// The relative width to which critical_gain pins Ku between a P loop that
// decays and one that grows.
inline constexpr double critical_gain_tolerance = 1e-9;

// The exact critical gain of the simulated P loop (plant, step and dead time
// as the tick map has them): a first guess where the loop's one-tick
// frequency response, delay included, reaches -1/kp, then bisection on the
// spectral radius of the tick map itself. Tu = 2π·dt/|arg λ| of the
// eigenvalue that crosses the unit circle.
CriticalSearch critical_gain(const PlantParams& params, double dt, std::size_t delay_ticks);

// The relay experiment's estimate from the last on/off cycle of a run:
// Ku = 4·(u_on − u_off)/(π·A), the describing function of a relay of half
// height (u_on − u_off)/2 against an oscillation of half height A/2, A the
// figures' "Amplituda cyklu" (max − min of y), Tu their "Okres cyklu".
// A cycle shorter than ten steps dt is the sampling's own chatter, not the
// plant's.
inline constexpr double shortest_relay_cycle_ticks = 10.0;
CriticalSearch relay_critical_point(const FigureValues& figures, double u_off, double u_on, double dt);

// Ziegler–Nichols' table: P 0.5·Ku; PI 0.45·Ku, Ti = Tu/1.2; PID 0.6·Ku,
// Ti = Tu/2, Td = Tu/8.
std::vector<RuleGains> ziegler_nichols(const CriticalPoint& point);

// The table's named PID variants from the same Ku and Tu (Kc, Ti, Td):
// Pessen 0.7·Ku, Tu/2.5, 3·Tu/20; some overshoot 0.33·Ku, Tu/2, Tu/3; no
// overshoot 0.2·Ku, Tu/2, Tu/3.
std::vector<RuleGains> ziegler_nichols_variants(const CriticalPoint& point);

// k·e^(-θs)/((τ1·s + 1)(τ2·s + 1)), τ1 ≥ τ2 ≥ 0 (τ2 = 0: first order).
struct DeadTimeModel {
  double gain;
  double tau1;   // s
  double tau2;   // s
  double theta;  // s
};

struct ModelFit {
  RuleFailure failure = RuleFailure::None;
  DeadTimeModel model{0.0, 0.0, 0.0, 0.0};
};

// The plant's own time constants with `dead_time` in front; refused for the
// plants the rule does not cover (oscillatory, integrating, unstable).
ModelFit dead_time_model(const PlantParams& params, double dead_time);

// Skogestad's half rule: the faster time constant's half goes to the slower
// one, the other half to the dead time, leaving a first-order model.
DeadTimeModel half_rule(const DeadTimeModel& model);

// SIMC: PI from the half-rule first-order model, Kc = τ1/(k·(τc + θ)),
// Ti = min(τ1, 4·(τc + θ)); and, for a second-order model, PID in series
// form with Td = τ2 on the second-order model, given here in the program's
// parallel gains. Without a τc, the tight choice τc = θ (of each model).
std::vector<RuleGains> simc(const DeadTimeModel& model, std::optional<double> tau_c = std::nullopt);

// What a rule on the first-order model K·e^(-Ls)/(T·s + 1) gives (K = gain,
// T = tau1, L = theta, tau2 unused): its variants, or why none.
struct RuleModel {
  RuleFailure failure = RuleFailure::None;
  std::vector<RuleGains> rules;
};

// AMIGO (Åström and Hägglund, 2004): PI Kc = 0.15/K + (0.35 − L·T/(L + T)²)·T/(K·L),
// Ti = 0.35·L + 13·L·T²/(T² + 12·L·T + 7·L²); PID Kc = (0.2 + 0.45·T/L)/K,
// Ti = (0.4·L + 0.8·T)·L/(L + 0.1·T), Td = 0.5·L·T/(0.3·L + T).
RuleModel amigo(const DeadTimeModel& first_order);

// Lambda (IMC) PI: Kc = T/(K·(λ + L)), Ti = T.
RuleModel lambda_tuning(const DeadTimeModel& first_order, double lambda);

// The closed-loop time constant SIMC takes unless told another: θ, unless
// θ is under ten steps dt (then mostly the sampling's own half step, not
// the plant's), where T/2 of the half-rule model instead.
struct SpeedChoice {
  double tau_c;
  bool from_dead_time;  // τc = θ; otherwise T/2
};
SpeedChoice default_tau_c(const DeadTimeModel& first_order, double dt);


// The quality figures of a unit setpoint step from rest with these gains,
// recorded through a Run built from `settings` (plant, step, dead time,
// limits, anti-windup) with the loop closed, no noise and no load, for
// `duration` seconds.
FigureValues quick_step(const RunSettings& settings, const PidGains& gains, double duration);

}  // namespace regsim
