// The command line's model work: a model fitted to a step in a run file.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>
#include <complex>
#include <regex>
#include <sstream>

#include "cli/command_line.h"
#include "files/exercise.h"
#include "files/exercise_file.h"
#include "figures/loop_figures.h"
#include "analysis/pid_tuning.h"
#include "cli/run_command_line.h"

namespace {

// Runs the command line inside the test process, with a fresh temporary directory for each test.
// Files pass from one run to the next through that directory, while exit code, out and err are
// what the tests check.
class ModelCommands : public ::testing::Test {
 protected:
  QString path(const QString& name) const { return dir.filePath(name); }

  // An empty string from the save means success. The check is EXPECT because gtest's ASSERT macros
  // need a void function. Calls that keep the default name write to the same path, so an exercise
  // must be used before the next one is saved.
  QString exercise_file(const Exercise& e, const QString& name = "ćwiczenie.json") const {
    EXPECT_EQ(save_exercise_file(path(name), e), QString());
    return path(name);
  }

  // Puts the program name first, since the parser takes a full argument list. Each call replaces
  // out and err, so check them before running the next command.
  int regsim(const QStringList& arguments) {
    std::ostringstream o, e;
    const int code = run_command_line(CommandLine::parse(QStringList{"regsim"} + arguments), o, e);
    out = o.str();
    err = e.str();
    return code;
  }

  QTemporaryDir dir;
  std::string out;
  std::string err;
};

// b·y' + c·y = k·u behind L of dead time, stepped in open loop from rest.
Exercise first_order_step(double K, double T, double L, double dt) {
  // The plant entries are a, b, c, k. With a = 0 and c = 1 the time constant b/c is T and the gain
  // k/c is K, so the fitted model can be compared with the arguments directly.
  Exercise e;
  e.preset.reset();
  e.run.plant[0] = 0.0;
  e.run.plant[1] = T;
  e.run.plant[2] = 1.0;
  e.run.plant[3] = K;
  e.run.delay = L;
  e.run.dt = dt;
  e.run.sp_base = 1.0;
  e.run.window = 1e6;
  return e;
}

// Group 0 is the whole match, so figures count from 1. Text that does not begin with a number
// makes stod throw, which fails the test.
double number(const std::smatch& m, int i) { return std::stod(m[i].str()); }

TEST_F(ModelCommands, IdentifyPrintsTheModelOfAFirstOrderStep) {
  struct Case {
    double K;
    double T;
    double L;
    double dt;
  };
  // Dead times of six steps, none and forty steps, with time constants from 0.2 s to 12 s.
  for (const Case& c : {Case{0.9, 1.5, 0.3, 0.05}, Case{2.5, 0.2, 0.0, 0.01}, Case{0.6, 12.0, 4.0, 0.1}}) {
    const QString exercise = exercise_file(first_order_step(c.K, c.T, c.L, c.dt));
    const QString run = path("skok.csv");
    // Eight time constants after the dead time leave e^-8, about 0.03 %, of the step to go, well
    // inside the 1 % allowed on K. The first case runs 0.3 + 8·1.5 = 12.3 s.
    ASSERT_EQ(regsim({"--batch", exercise, "--duration", QString::number(c.L + 8 * c.T), "--output", run}), 0) << err;
    ASSERT_EQ(regsim({"--identify", run}), 0) << err;
    // regex_match must cover the whole output, so an extra line fails as well.
    const std::regex form("Model: K = (\\S+), T = (\\S+) s, L = (\\S+) s\nBłąd dopasowania \\(RMS\\): (\\S+)\n");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(out, m, form)) << out;
    EXPECT_NEAR(number(m, 1), c.K, 0.01 * c.K) << out;
    EXPECT_NEAR(number(m, 2), c.T, 0.01 * c.T) << out;
    // The tolerance is one step rather than a share of L, because L is zero in the second case and
    // a relative bound would be zero too.
    EXPECT_NEAR(number(m, 3), c.L, c.dt) << out;
    EXPECT_LT(number(m, 4), 1e-3 * c.K) << out;
    EXPECT_TRUE(err.empty()) << err;
  }
}

TEST_F(ModelCommands, IdentifyRefusesWithTheReason) {
  Exercise closed = first_order_step(1.0, 1.0, 0.0, 0.05);
  closed.run.closed_loop = true;
  // The closed-loop run itself succeeds; only identifying a model from it is refused, with exit
  // code 2.
  ASSERT_EQ(regsim({"--batch", exercise_file(closed), "--duration", "10", "--output", path("zamknięta.csv")}), 0);
  EXPECT_EQ(regsim({"--identify", path("zamknięta.csv")}), 2);
  // rfind with position 0 can match only at the start, so this is a prefix test that leaves the
  // rest of the message open.
  EXPECT_EQ(err.rfind("Nie zidentyfikowano modelu: przebieg pochodzi z pętli zamkniętej", 0), 0u) << err;
  EXPECT_TRUE(out.empty());

  EXPECT_EQ(regsim({"--identify", path("brak.csv")}), 2);
  EXPECT_EQ(err.rfind(QString("Nie wczytano pliku %1: ").arg(path("brak.csv")).toStdString(), 0), 0u) << err;
  // A directory exists but is no regular file, so its message differs from that for the missing
  // file above.
  EXPECT_EQ(regsim({"--identify", dir.path()}), 2);
  EXPECT_EQ(err, QString("Nie wczytano pliku %1: to nie jest zwykły plik.\n").arg(dir.path()).toStdString());
}

TEST(ModelCommandLine, IdentifyTakesOneRunFileAndNothingElse) {
  struct Case {
    QStringList arguments;
    const char* error;
  };
  for (const Case& c : {Case{{"--identify", "a.csv", "--batch", "e.json"}, "--identify nie łączy się z --batch."},
                        Case{{"--identify", "a.csv", "--steps", "5"}, "Opcja --steps działa tylko z --batch."},
                        Case{{"--identify", "a.csv", "b.csv"},
                             "Przy --identify nie podaje się pliku do otwarcia („b.csv”)."},
                        Case{{"--identify", "a.csv", "--identify", "b.csv"}, "Opcja --identify podana więcej niż raz."}}) {
    // Only parsing happens here, so the files named in the arguments need not exist.
    const CommandLine command = CommandLine::parse(QStringList{"regsim"} + c.arguments);
    EXPECT_EQ(command.action, CommandLine::Action::Refuse);
    EXPECT_EQ(command.error.toStdString(), std::string(c.error) + "\nPomoc: regsim --help");
  }
  const CommandLine command = CommandLine::parse({"regsim", "--identify", "skok.csv"});
  EXPECT_EQ(command.action, CommandLine::Action::Identify);
  EXPECT_EQ(command.identify, "skok.csv");
}

}  // namespace

namespace {

// Inercyjny 2 behind 0.5 s of dead time in a closed PID loop.
Exercise inertial_loop() {
  // Gain 0.9/1.5 = 0.6 and time constant 1.5/1.5 = 1 s. The step dt keeps its default, and the
  // tuning test's L of 0.525 s holds only while that is 0.05 s.
  Exercise e;
  e.preset = "Inercyjny 2";
  e.run.plant = {0.0, 1.5, 1.5, 0.9};
  e.run.delay = 0.5;
  e.run.closed_loop = true;
  e.run.pid.kp = 2.0;
  e.run.pid.ki = 1.0;
  e.run.pid.kd = 0.1;
  return e;
}

// A final newline adds no empty entry, but a blank line in the middle is kept and counts towards
// the sizes checked.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string g4(double value) { return regsim::figure_text(value); }

// Builds the expected line from gain, integral time and derivative time: Ki = kc/ti, Kd = kc·td.
// For 2, 4 and 0.5 that is Ki = 0.5, Kd = 1 and Tf = 0.05 s. Rounding and formatting use the
// program's own functions, so the lines can be compared as exact text.
std::string gains_line(const char* name, double kc, double ti, double td) {
  const regsim::PidGains g = regsim::written_gains({kc, std::isfinite(ti) ? kc / ti : 0.0, kc * td});
  // The rule's derivative comes filtered, Tf = Td/10 of the gains written.
  const double tf = g.kd != 0 && g.kp != 0 ? g.kd / g.kp / 10.0 : 0.0;
  return std::string(name) + ": Kp = " + g4(g.kp) + ", Ki = " + g4(g.ki) + ", Kd = " + g4(g.kd) +
         ", Tf = " + g4(tf) + " s" + (tf > 0 ? " (Td/10)" : "");
}

}  // namespace

TEST_F(ModelCommands, AnalysisPrintsEveryFigureOfTheTabOneALine) {
  ASSERT_EQ(regsim({"--batch", exercise_file(inertial_loop()), "--analysis"}), 0) << err;
  const std::vector<std::string> lines = lines_of(out);
  const char* labels[] = {"ρ:",
                          "Stabilność (symulacja):",
                          "Stabilność (model ciągły):",
                          "Zapas wzmocnienia:",
                          "Zapas fazy:",
                          "Ms:",
                          "Zapas opóźnienia:",
                          "Zapasy (symulacja):",
                          "Przecięcia (symulacja):",
                          "Biegun dominujący:"};
  ASSERT_EQ(lines.size(), std::size(labels)) << out;
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].rfind(std::string(labels[i]) + " ", 0), 0u) << lines[i];
  EXPECT_EQ(lines[1], "Stabilność (symulacja): stabilna");

  // Ms against the loop's response written out here: 0.9·(0.1s² + 2s + 1)
  // / (s·(1.5s + 1.5))·e^(-0.5s), on a dense grid.
  double peak = 0.0;
  // The exponent runs from -2 to 3, so ω covers 0.01 to 1000 rad/s with 80,000 points per decade.
  // The factor 5.0 keeps the division in floating point.
  for (int i = 0; i <= 400'000; ++i) {
    const std::complex<double> s(0.0, std::pow(10.0, -2.0 + 5.0 * i / 400'000));
    const auto L = 0.9 * (0.1 * s * s + 2.0 * s + 1.0) / (s * (1.5 * s + 1.5)) * std::exp(-0.5 * s);
    peak = std::max(peak, 1.0 / std::abs(1.0 + L));
  }
  std::smatch m;
  ASSERT_TRUE(std::regex_match(lines[5], m, std::regex("Ms: (\\S+) przy ω = (\\S+) rad/s"))) << lines[5];
  // Four printed digits of a value between 1 and 10 round by up to 0.0005; the rest is left for
  // the grid.
  EXPECT_NEAR(number(m, 1), peak, 0.0006);
}

// Each rule's variants against its formula on the model it prints, the
// half rule's K = k/c, T = b/c, L = N·dt + dt/2 here.
TEST_F(ModelCommands, TunePrintsTheModelAndOneLinePerVariant) {
  const QString exercise = exercise_file(inertial_loop());
  // K = 0.9/1.5, T = 1.5/1.5, and ten steps of 0.05 s plus half a step give L.
  const double K = 0.6, T = 1.0, L = 0.5 + 0.025;
  const std::string model = "Model: K = 0.6, T = 1 s, L = 0.525 s";

  ASSERT_EQ(regsim({"--batch", exercise, "--tune", "amigo"}), 0) << err;
  // For PID, Kc = (0.2 + 0.45/0.525)/0.6 ≈ 1.762 and Ti = 1.01·0.525/0.625 ≈ 0.848 s.
  EXPECT_EQ(lines_of(out), (std::vector<std::string>{
                               model,
                               gains_line("PI", 0.15 / K + (0.35 - L * T / ((L + T) * (L + T))) * T / (K * L),
                                          0.35 * L + 13 * L * T * T / (T * T + 12 * L * T + 7 * L * L), 0.0),
                               gains_line("PID", (0.2 + 0.45 * T / L) / K, (0.4 * L + 0.8 * T) * L / (L + 0.1 * T),
                                          0.5 * L * T / (0.3 * L + T))}));

  ASSERT_EQ(regsim({"--batch", exercise, "--tune", "lambda", "--lambda", "2"}), 0) << err;
  EXPECT_EQ(lines_of(out), (std::vector<std::string>{model, gains_line("PI", T / (K * (2 + L)), T, 0.0)}));
  // Without --lambda the closed-loop time constant is T itself: Kc = 1/(0.6·1.525) ≈ 1.093,
  // against 0.660 for the 2 s above.
  ASSERT_EQ(regsim({"--batch", exercise, "--tune", "lambda"}), 0) << err;
  EXPECT_EQ(lines_of(out), (std::vector<std::string>{model, gains_line("PI", T / (K * (T + L)), T, 0.0)}));

  // θ = 0.525 s is ten steps and more: SIMC's τc = θ.
  ASSERT_EQ(regsim({"--batch", exercise, "--tune", "simc"}), 0) << err;
  // Kc = 1/(0.6·1.05) ≈ 1.587, and Ti = min(1, 4.2) = 1 s.
  EXPECT_EQ(lines_of(out),
            (std::vector<std::string>{model, gains_line("PI", T / (K * 2 * L), std::min(T, 8 * L), 0.0)}));

  ASSERT_EQ(regsim({"--batch", exercise, "--tune", "zn"}), 0) << err;
  const std::vector<std::string> zn = lines_of(out);
  // The Ku and Tu line, which stands in place of the model, and six variants.
  ASSERT_EQ(zn.size(), 7u) << out;
  std::smatch m;
  ASSERT_TRUE(std::regex_match(zn[0], m, std::regex("Ku = (\\S+), Tu = (\\S+) s"))) << zn[0];
  const double ku = number(m, 1), tu = number(m, 2);
  // The printed Ku and Tu have four digits; the gains come from the exact ones.
  auto kp_of = [](const std::string& line) {
    std::smatch g;
    EXPECT_TRUE(std::regex_search(line, g, std::regex("Kp = (\\S+),"))) << line;
    return std::stod(g[1].str());
  };
  // Kp as a share of Ku, in the order of names and of the printed lines; a Ku of 6 would give 2.7
  // for PI.
  const double shares[] = {0.5, 0.45, 0.6, 0.7, 0.33, 0.2};
  const char* names[] = {"P:", "PI:", "PID:", "Pessen:", "małe przeregulowanie:", "bez przeregulowania:"};
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(zn[i + 1].rfind(names[i], 0), 0u) << zn[i + 1];
    // Rounding to four digits can shift both Ku and Kp by up to 0.05 %, hence 0.1 % together.
    EXPECT_NEAR(kp_of(zn[i + 1]), shares[i] * ku, 1e-3 * shares[i] * ku) << zn[i + 1];
  }
  // The loop's lag atan(ω) + 0.525·ω reaches π near ω = 3.52 rad/s, a period of about 1.79 s.
  EXPECT_NEAR(tu, 1.8, 0.2);
}

TEST_F(ModelCommands, TuneRefusesWithTheRulesReason) {
  Exercise oscillatory = inertial_loop();
  oscillatory.preset = "Oscylacyjny 1";
  // b² - 4ac = 1 - 3.6 is negative, so the poles are complex and the rule refuses the plant.
  oscillatory.run.plant = {0.9, 1.0, 1.0, 1.0};
  EXPECT_EQ(regsim({"--batch", exercise_file(oscillatory), "--tune", "amigo"}), 2);
  EXPECT_EQ(err.rfind("Dobór nastaw (amigo): obiekt oscylacyjny", 0), 0u) << err;
  EXPECT_TRUE(out.empty());
}

TEST(ModelCommandLine, AnalysisAndTuneOptionsGoTogetherOnlyAsTheyApply) {
  struct Case {
    QStringList arguments;
    const char* error;
  };
  const QStringList batch{"--batch", "e.json"};
  for (const Case& c : {
           Case{batch + QStringList{"--tune", "pid"},
                "--tune: nieznana metoda „pid” (jedna z: poles, zn, relay, simc, amigo, lambda)."},
           Case{batch + QStringList{"--tune", "relay"},
                "--tune relay wymaga --steps N albo --duration T: przebiegu, z którego ostatniego cyklu czyta Ku i Tu."},
           Case{batch + QStringList{"--analysis", "--steps", "5"},
                "--steps i --duration łączą się z --analysis i --tune tylko przy --tune relay."},
           Case{batch + QStringList{"--tune", "zn", "--settling", "3"}, "--settling działa tylko z --tune poles."},
           Case{batch + QStringList{"--tune", "lambda", "--lambda", "zero"},
                "--lambda: oczekiwano liczby > 0 (jest „zero”)."},
           Case{batch + QStringList{"--analysis", "--output", "o.csv"}, "--output nie łączy się z --analysis ani z --tune."},
           Case{QStringList{"--analysis"}, "Opcja --analysis działa tylko z --batch."},
       }) {
    const CommandLine command = CommandLine::parse(QStringList{"regsim"} + c.arguments);
    EXPECT_EQ(command.action, CommandLine::Action::Refuse) << c.error;
    EXPECT_EQ(command.error.toStdString(), std::string(c.error) + "\nPomoc: regsim --help");
  }
  // The decimal comma is accepted: "2,5" is read as 2.5, which binary holds exactly, so plain
  // equality works below.
  const CommandLine tune = CommandLine::parse({"regsim", "--batch", "e.json", "--tune", "poles", "--settling", "2,5"});
  ASSERT_EQ(tune.action, CommandLine::Action::Batch);
  EXPECT_EQ(tune.batch.tune, "poles");
  EXPECT_EQ(tune.batch.settling, 2.5);
  EXPECT_FALSE(tune.batch.analysis);
}
