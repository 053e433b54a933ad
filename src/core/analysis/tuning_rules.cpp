#include "analysis/tuning_rules.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "analysis/loop_analysis.h"
#include "run/run.h"
#include "analysis/point_run.h"

namespace regsim {
namespace {

constexpr double pi = std::numbers::pi;

PIDController p_only(double kp) { return PIDController(kp, 0.0, 0.0, -INFINITY, INFINITY); }

struct Radius {
  double rho = INFINITY;
  std::complex<double> dominant;
};

Radius p_loop_radius(const PlantParams& params, double dt, std::size_t delay, double kp) {
  Radius r;
  const auto poles = tick_map_poles(params, dt, p_only(kp), true, delay);
  if (poles.empty()) return r;
  r.rho = 0.0;
  for (const auto& p : poles) {
    // Of a conjugate pair, the member above the axis.
    if (std::abs(p) > r.rho || (std::abs(p) == r.rho && p.imag() > r.dominant.imag())) {
      r.rho = std::abs(p);
      r.dominant = p;
    }
  }
  return r;
}

// z^(-N)·H(z) on the unit circle at angle θ: the P loop's characteristic
// equation is 1 + kp·z^(-N)·H(z) = 0, so a pole sits on the circle where
// this is real and negative, at kp = -1/value.
std::complex<double> open_tick_response(const PlantParams& params, double dt, std::size_t delay, double theta) {
  const std::complex<double> z = std::polar(1.0, theta);
  return plant_tick_response(params, dt, z) * std::polar(1.0, -static_cast<double>(delay) * theta);
}

struct Crossing {
  double kp;
  double theta;
};

// The smallest positive kp at which a pole of the P loop reaches the unit
// circle, from the response at a grid of angles fine enough for the delay's
// turns, each sign change of its imaginary part closed in by bisection.
std::optional<Crossing> first_crossing(const PlantParams& params, double dt, std::size_t delay) {
  const int count = static_cast<int>(std::max<std::size_t>(4000, 64 * (delay + 2)));
  std::optional<Crossing> best;
  auto consider = [&](double theta, std::complex<double> value) {
    if (!(value.real() < 0)) return;
    const double kp = -1.0 / value.real();
    if (std::isfinite(kp) && (!best || kp < best->kp)) best = Crossing{kp, theta};
  };
  double previous_theta = pi * 1e-6;
  std::complex<double> previous = open_tick_response(params, dt, delay, previous_theta);
  for (int i = 1; i <= count; ++i) {
    const double theta = pi * i / count;
    const std::complex<double> value = open_tick_response(params, dt, delay, theta);
    if ((previous.imag() < 0) != (value.imag() < 0) && i < count) {
      double low = previous_theta;
      double high = theta;
      for (int j = 0; j < 80; ++j) {
        const double middle = 0.5 * (low + high);
        ((open_tick_response(params, dt, delay, middle).imag() < 0) == (previous.imag() < 0) ? low : high) = middle;
      }
      const double at = 0.5 * (low + high);
      consider(at, open_tick_response(params, dt, delay, at));
    }
    previous = value;
    previous_theta = theta;
  }
  // At θ = π the response is real: a pole crossing at λ = -1.
  consider(pi, {previous.real(), 0.0});
  return best;
}

// Widens [low, high] until the P loop decays at low and does not at high.
bool bracket(const PlantParams& params, double dt, std::size_t delay, double& low, double& high) {
  for (int i = 0; i < 200 && p_loop_radius(params, dt, delay, low).rho >= 1.0; ++i) low /= 1.5;
  for (int i = 0; i < 200 && p_loop_radius(params, dt, delay, high).rho < 1.0; ++i) high *= 1.5;
  return p_loop_radius(params, dt, delay, low).rho < 1.0 && p_loop_radius(params, dt, delay, high).rho >= 1.0;
}

}  // namespace

CriticalSearch critical_gain(const PlantParams& params, double dt, std::size_t delay_ticks) {
  CriticalSearch search;
  const auto [a, b, c, k] = params;
  if (!(dt > 0) || !std::isfinite(dt)) {
    search.failure = RuleFailure::BadStep;
  } else if (a == 0 && b == 0) {
    search.failure = RuleFailure::UndefinedPlant;
  } else if (k == 0) {
    search.failure = RuleFailure::NoInput;
  } else if (delay_ticks > max_analysed_delay_ticks) {
    search.failure = RuleFailure::DelayTooLong;
  } else if (classify_spectral_radius(p_loop_radius(params, dt, delay_ticks, 0.0).rho) == Stability::Unstable) {
    search.failure = RuleFailure::UnstablePlant;
  }
  if (search.failure != RuleFailure::None) return search;

  // A plant whose gain has the other sign reaches the boundary with kp < 0;
  // the rule is about the positive gain, so the sign goes into the plant.
  const PlantParams plant = k > 0 ? params : PlantParams{a, b, c, -k};
  const double sign = k > 0 ? 1.0 : -1.0;
  const auto guess = first_crossing(plant, dt, delay_ticks);
  if (!guess) {
    search.failure = RuleFailure::NoCriticalGain;
    return search;
  }
  double low = guess->kp * (1.0 - 1e-4);
  double high = guess->kp * (1.0 + 1e-4);
  if (!bracket(plant, dt, delay_ticks, low, high)) {
    search.failure = RuleFailure::NoCriticalGain;
    return search;
  }
  while (high - low > critical_gain_tolerance * high) {
    const double middle = 0.5 * (low + high);
    (p_loop_radius(plant, dt, delay_ticks, middle).rho < 1.0 ? low : high) = middle;
  }
  // Just past the boundary the crossing pole is the one outside the circle.
  const std::complex<double> lambda = p_loop_radius(plant, dt, delay_ticks, high).dominant;
  const double angle = std::abs(std::arg(lambda));
  if (angle > pi * (1.0 - 1e-9)) {
    search.failure = RuleFailure::SamplingCritical;
    return search;
  }
  if (!(angle > 0)) {
    search.failure = RuleFailure::NoCriticalGain;
    return search;
  }
  search.point = CriticalPoint{sign * 0.5 * (low + high), 2.0 * pi * dt / angle, lambda};
  return search;
}

CriticalSearch relay_critical_point(const FigureValues& figures, double u_off, double u_on, double dt) {
  CriticalSearch search;
  if (!figures.cycle_period || !figures.cycle_amplitude || !std::isfinite(*figures.cycle_period)) {
    search.failure = RuleFailure::NoCycle;
    return search;
  }
  // A relay that flips within a few ticks rings with the sampling, not
  // with the plant: its Ku and Tu would be the step's own.
  if (*figures.cycle_period < shortest_relay_cycle_ticks * dt * (1 - 1e-9)) {
    search.failure = RuleFailure::SamplingCycle;
    return search;
  }
  const double amplitude = *figures.cycle_amplitude;
  if (!(amplitude > 0) || !std::isfinite(amplitude)) {
    search.failure = RuleFailure::FlatCycle;
    return search;
  }
  search.point = CriticalPoint{4.0 * (u_on - u_off) / (pi * amplitude), *figures.cycle_period, {0.0, 0.0}};
  return search;
}

std::vector<RuleGains> ziegler_nichols(const CriticalPoint& point) {
  const double ku = point.ku;
  const double tu = point.tu;
  const double p = 0.5 * ku;
  const double pi_kp = 0.45 * ku;
  const double pi_ti = tu / 1.2;
  const double pid_kp = 0.6 * ku;
  const double pid_ti = tu / 2.0;
  const double pid_td = tu / 8.0;
  return {{Variant::P, {p, 0.0, 0.0}},
          {Variant::PI, {pi_kp, pi_kp / pi_ti, 0.0}},
          {Variant::PID, {pid_kp, pid_kp / pid_ti, pid_kp * pid_td}}};
}

ModelFit dead_time_model(const PlantParams& given, double dead_time) {
  ModelFit fit;
  PlantParams params = given;
  // The same equation with its leading coefficient positive.
  if ((params[0] != 0 ? params[0] : params[1]) < 0) {
    for (double& v : params) v = -v;
  }
  const auto [a, b, c, k] = params;
  if (a == 0 && b == 0) {
    fit.failure = RuleFailure::UndefinedPlant;
  } else if (k == 0) {
    fit.failure = RuleFailure::NoInput;
  } else if (c == 0) {
    fit.failure = RuleFailure::Integrating;
  } else if (a != 0 && b * b - 4 * a * c < 0) {
    fit.failure = RuleFailure::Oscillatory;
  } else if (c < 0 || b < 0) {
    fit.failure = RuleFailure::NotInertial;
  }
  if (fit.failure != RuleFailure::None) return fit;
  fit.model.gain = k / c;
  fit.model.theta = dead_time;
  if (a == 0) {
    fit.model.tau1 = b / c;
    return fit;
  }
  // a·s² + b·s + c = c·(τ1·s + 1)(τ2·s + 1): τ1 + τ2 = b/c, τ1·τ2 = a/c.
  const double sum = b / c;
  const double root = std::sqrt(std::max(0.0, sum * sum - 4 * a / c));
  fit.model.tau1 = 0.5 * (sum + root);
  fit.model.tau2 = (a / c) / fit.model.tau1;
  return fit;
}

DeadTimeModel half_rule(const DeadTimeModel& model) {
  return {model.gain, model.tau1 + model.tau2 / 2, 0.0, model.theta + model.tau2 / 2};
}

std::vector<RuleGains> ziegler_nichols_variants(const CriticalPoint& point) {
  struct Row {
    Variant variant;
    double kc;  // of Ku
    double ti;  // of Tu
    double td;  // of Tu
  };
  const Row rows[] = {{Variant::Pessen, 0.7, 1.0 / 2.5, 3.0 / 20.0},
                      {Variant::SomeOvershoot, 0.33, 1.0 / 2.0, 1.0 / 3.0},
                      {Variant::NoOvershoot, 0.2, 1.0 / 2.0, 1.0 / 3.0}};
  std::vector<RuleGains> rules;
  for (const Row& row : rows) {
    const double kc = row.kc * point.ku;
    rules.push_back({row.variant, {kc, kc / (row.ti * point.tu), kc * row.td * point.tu}});
  }
  return rules;
}

namespace {

RuleFailure first_order_failure(const DeadTimeModel& m) {
  if (!(m.gain != 0) || !std::isfinite(m.gain) || !(m.tau1 > 0) || !std::isfinite(m.tau1) || !(m.theta >= 0)) {
    return RuleFailure::BadModel;
  }
  return RuleFailure::None;
}

}  // namespace

RuleModel amigo(const DeadTimeModel& m) {
  RuleModel result;
  result.failure = first_order_failure(m);
  if (result.failure == RuleFailure::None && !(m.theta > 0)) result.failure = RuleFailure::NoDeadTime;
  if (result.failure != RuleFailure::None) return result;
  const double K = m.gain;
  const double T = m.tau1;
  const double L = m.theta;
  const double pi_kc = 0.15 / K + (0.35 - L * T / ((L + T) * (L + T))) * T / (K * L);
  const double pi_ti = 0.35 * L + 13.0 * L * T * T / (T * T + 12.0 * L * T + 7.0 * L * L);
  const double pid_kc = (0.2 + 0.45 * T / L) / K;
  const double pid_ti = (0.4 * L + 0.8 * T) * L / (L + 0.1 * T);
  const double pid_td = 0.5 * L * T / (0.3 * L + T);
  result.rules = {{Variant::PI, {pi_kc, pi_kc / pi_ti, 0.0}}, {Variant::PID, {pid_kc, pid_kc / pid_ti, pid_kc * pid_td}}};
  return result;
}

RuleModel lambda_tuning(const DeadTimeModel& m, double lambda) {
  RuleModel result;
  result.failure = first_order_failure(m);
  if (result.failure == RuleFailure::None && !(lambda + m.theta > 0 && std::isfinite(lambda))) {
    result.failure = RuleFailure::BadSpeed;
  }
  if (result.failure != RuleFailure::None) return result;
  const double kc = m.tau1 / (m.gain * (lambda + m.theta));
  result.rules = {{Variant::PI, {kc, kc / m.tau1, 0.0}}};
  return result;
}

SpeedChoice default_tau_c(const DeadTimeModel& first_order, double dt) {
  if (first_order.theta >= 10.0 * dt) return {first_order.theta, true};
  return {first_order.tau1 / 2.0, false};
}

std::vector<RuleGains> simc(const DeadTimeModel& model, std::optional<double> tau_c) {
  std::vector<RuleGains> rules;
  const DeadTimeModel first = half_rule(model);
  // τc = θ: the tight setting, gain margin about 3.
  const double pi_speed = tau_c.value_or(first.theta) + first.theta;
  const double pi_kc = first.tau1 / (first.gain * pi_speed);
  const double pi_ti = std::min(first.tau1, 4.0 * pi_speed);
  rules.push_back({Variant::PI, {pi_kc, pi_kc / pi_ti, 0.0}});
  if (model.tau2 > 0) {
    const double speed = tau_c.value_or(model.theta) + model.theta;
    const double kc = model.tau1 / (model.gain * speed);
    const double ti = std::min(model.tau1, 4.0 * speed);
    const double td = model.tau2;
    // Series Kc·(1 + 1/(Ti·s))·(1 + Td·s) multiplied out: kp = Kc·(1 + Td/Ti),
    // ki = Kc/Ti, kd = Kc·Td.
    rules.push_back({Variant::PID, {kc * (1.0 + td / ti), kc / ti, kc * td}});
  }
  return rules;
}

FigureValues quick_step(const RunSettings& given, const PidGains& gains, double duration) {
  RunSettings settings = given;
  settings.controller = ControllerKind::PID;
  settings.pid.kp = gains.kp;
  settings.pid.ki = gains.ki;
  settings.pid.kd = gains.kd;
  settings.closed_loop = true;
  settings.setpoint = SetpointKind::Constant;
  settings.sp_base = 1.0;
  settings.disturbance = false;
  settings.load.enabled = false;
  // Every sample of the step stays in the window the figures read.
  settings.window = duration + 2 * settings.dt;
  // As the sweep and the map run each of their points: a step that stops
  // early (a plant without a derivative) has no figures.
  return run_point(settings, RunLength{std::nullopt, duration}).figures;
}

double rule_filter_time(const PidGains& gains) {
  if (gains.kd == 0 || gains.kp == 0) return 0.0;
  const double tf = gains.kd / gains.kp / 10.0;
  return std::isfinite(tf) && tf > 0 ? tf : 0.0;
}

}  // namespace regsim
