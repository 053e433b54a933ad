/*
 * Answers --analysis and --tune for one exercise with text on `out`. read_model_request checks the
 * options and fills BatchOptions; run_model_request relies on those checks, as print_tuning does
 * not test the method's name again. print_tuning either goes from a critical point to its rules
 * (zn and relay), places poles, or chooses a dead-time model of the loop and applies a model rule
 * to it. Whatever the path, gains leave through print_rules and failures through refuse.
 */
#include "cli/model_request.h"

#include <ostream>

#include "analysis/identification_text.h"
#include "analysis/loop_analysis.h"
#include "analysis/loop_analysis_text.h"
#include "figures/loop_figures.h"
#include "analysis/model_rules.h"
#include "text/number_text.h"
#include "cli/run_stop_text.h"
#include "analysis/pid_tuning.h"
#include "analysis/point_run.h"
#include "run/run.h"
#include "run/run_from_rest.h"
#include "cli/run_stop_text.h"
#include "analysis/settings_analysis.h"
#include "analysis/simulated_margins.h"
#include "analysis/tuning_rule_text.h"
#include "analysis/tuning_rules.h"

namespace {

// The names --tune accepts, also listed in its refusal. A name added here needs its own branch in
// print_tuning, where whatever is left over runs as Lambda.
const QStringList methods{"poles", "zn", "relay", "simc", "amigo", "lambda"};

// The settling time pole placement is asked for when none is given: the
// tab's own default.
constexpr double default_settling_time = 5.0;

// Takes a decimal comma as well as a point, so "2,5" gives 2.5. The test is written !(x > 0) so
// that NaN fails it too; 0, negative numbers and infinity are also turned away.
std::optional<double> positive_number(QString text) {
  text.replace(',', '.');
  const auto value = regsim::parse_number(text.toStdString());
  if (!value || !(*value > 0) || !std::isfinite(*value)) return std::nullopt;
  return value;
}

// Reads an option that belongs to one method. An empty return means either that the option was
// absent, with `to` left as it was, or that its value is now in `to`.
QString read_time(const QCommandLineParser& parser, const char* name, const char* method, std::optional<double>& to,
                  const QString& tune) {
  if (!parser.isSet(name)) return {};
  if (tune != method) return QString("--%1 działa tylko z --tune %2.").arg(name, method);
  to = positive_number(parser.value(name));
  if (!to) return QString("--%1: oczekiwano liczby > 0 (jest „%2”).").arg(name, parser.value(name));
  return {};
}

void print_analysis(const regsim::RunSettings& settings, std::ostream& out) {
  for (const regsim::AnalysisLine& line : regsim::settings_analysis_lines(settings)) {
    out << line.label << ' ' << line.text << '\n';
  }
}

// A rule with a derivative part comes with its filter, Tf = Td/10.
void print_rules(const std::vector<regsim::RuleGains>& rules, std::ostream& out) {
  for (const regsim::RuleGains& rule : rules) {
    // The gains and their filter are both printed from `written`, so the two texts agree with each
    // other.
    const regsim::PidGains written = regsim::written_gains(rule.gains);
    out << regsim::rule_gains_text({rule.variant, written}) << regsim::rule_filter_text(written) << '\n';
  }
}

void print_critical(const regsim::CriticalPoint& point, std::ostream& out) {
  out << "Ku = " << regsim::figure_text(point.ku) << ", Tu = " << regsim::figure_text(point.tu, "s") << '\n';
  std::vector<regsim::RuleGains> rules = regsim::ziegler_nichols(point);
  for (const regsim::RuleGains& named : regsim::ziegler_nichols_variants(point)) rules.push_back(named);
  print_rules(rules, out);
}

ExitCode refuse(const std::string& method, const std::string& reason, std::ostream& err) {
  err << "Dobór nastaw (" << method << "): " << reason << '\n';
  return ExitCode::Refused;
}

ExitCode place_poles(const regsim::RunSettings& s, const BatchOptions& options, std::ostream& out, std::ostream& err) {
  const double settling = options.settling.value_or(default_settling_time);
  const regsim::TuningResult r = regsim::tune_pid(s.plant, settling, s.dt, s.pid.u_min, s.pid.u_max);
  if (r.failure != regsim::TuningFailure::None) {
    return refuse("poles",
                  "lokowanie biegunów nie daje nastaw o czasie regulacji " + regsim::figure_text(settling, "s") +
                      " w granicach ±10 % przy dt = " + regsim::format_number(s.dt) + " s.",
                  err);
  }
  out << "Czas regulacji: " << regsim::figure_text(r.reached, "s") << " (symulacja)\n";
  // The first plant coefficient picks the label: 0 there prints the gains as PI, anything else as
  // PID.
  print_rules({{s.plant[0] == 0 ? regsim::Variant::PI : regsim::Variant::PID, r.gains}}, out);
  return ExitCode::Done;
}

// Simulates the exercise's own loop and looks for Ku and Tu in the figures of that run. A run that
// stopped early is refused before its figures are read, since they would not cover the length
// asked for.
ExitCode relay(const regsim::RunSettings& s, const BatchOptions& options, std::ostream& out, std::ostream& err) {
  regsim::Run run(s);
  const regsim::RunStop stopped = regsim::run_from_rest(run, regsim::RunLength{options.steps, options.duration});
  if (stopped) return refuse("relay", "symulacja zatrzymana: " + run_stop_text(stopped), err);
  const regsim::CriticalSearch search =
      regsim::relay_critical_point(regsim::figures_of(run), s.two_position.u_off, s.two_position.u_on, s.dt);
  if (!search.point) return refuse("relay", regsim::rule_failure_text(search.failure), err);
  print_critical(*search.point, out);
  return ExitCode::Done;
}

ExitCode print_tuning(const regsim::RunSettings& s, const BatchOptions& options, std::ostream& out, std::ostream& err) {
  const std::string method = options.tune.toStdString();
  if (method == "poles") return place_poles(s, options, out, err);
  if (method == "relay") return relay(s, options, out, err);
  if (method == "zn") {
    // Ku and Tu come from the plant, dt and the delay in ticks, so unlike relay this branch makes
    // no Run and needs no run length.
    const regsim::CriticalSearch search = regsim::critical_gain(s.plant, s.dt, s.delay_ticks_at(s.dt));
    if (!search.point) return refuse(method, regsim::rule_failure_text(search.failure), err);
    print_critical(*search.point, out);
    return ExitCode::Done;
  }
  const regsim::ModelRule rule = method == "simc"    ? regsim::ModelRule::Simc
                                 : method == "amigo" ? regsim::ModelRule::Amigo
                                                     : regsim::ModelRule::Lambda;
  const regsim::ChosenModel model = regsim::choose_model(s, regsim::ModelSource::HalfRule);
  // `lambda` stays unset for simc and amigo, since read_model_request accepts --lambda with its
  // own method only.
  const regsim::ModelRuleResult result = regsim::apply_model_rule(rule, model, options.lambda, s.dt);
  if (!result.failure.empty()) return refuse(method, result.failure, err);
  const regsim::DeadTimeModel& m = model.first;
  // Prints the first-order part only; the rule above was given the whole `model`.
  out << "Model: " << regsim::first_order_model_text({m.gain, m.tau1, m.theta}) << '\n';
  print_rules(result.rules, out);
  return ExitCode::Done;
}

}  // namespace

bool is_model_request(const QCommandLineParser& parser) { return parser.isSet("analysis") || parser.isSet("tune"); }

QString read_model_request(const QCommandLineParser& parser, BatchOptions& batch) {
  // These options are refused before anything is stored in `batch`. --steps and --duration are not
  // among them because relay needs one of the two; they are checked further down.
  for (const char* name : {"output", "figures", "sweep", "log-sweep", "table", "threads", "plot", "report"}) {
    if (parser.isSet(name)) return QString("--%1 nie łączy się z --analysis ani z --tune.").arg(name);
  }
  batch.analysis = parser.isSet("analysis");
  batch.tune = parser.value("tune");
  if (parser.isSet("tune") && !methods.contains(batch.tune)) {
    return QString("--tune: nieznana metoda „%1” (jedna z: %2).").arg(batch.tune, methods.join(", "));
  }
  const bool timed = parser.isSet("steps") || parser.isSet("duration");
  if (batch.tune == "relay" && !timed) {
    return "--tune relay wymaga --steps N albo --duration T: przebiegu, z którego ostatniego cyklu czyta Ku i Tu.";
  }
  // With --analysis alone `tune` is empty, which is not relay, so a run length is refused there
  // too; --analysis --tune relay --steps 500 passes.
  if (timed && batch.tune != "relay") return "--steps i --duration łączą się z --analysis i --tune tylko przy --tune relay.";
  if (QString reason = read_time(parser, "settling", "poles", batch.settling, batch.tune); !reason.isEmpty()) return reason;
  return read_time(parser, "lambda", "lambda", batch.lambda, batch.tune);
}

ExitCode run_model_request(const Exercise& exercise, const BatchOptions& options, std::ostream& out, std::ostream& err) {
  const regsim::RunSettings settings = exercise.run;
  // The analysis is printed before the tuning is tried, so it stays on `out` even when the method
  // is then refused.
  if (options.analysis) print_analysis(settings, out);
  if (options.tune.isEmpty()) return ExitCode::Done;
  return print_tuning(settings, options, out, err);
}
