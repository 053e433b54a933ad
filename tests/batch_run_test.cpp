#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>
#include <sstream>
#include <sys/resource.h>

#include "cli/batch_run.h"
#include "cli/command_line.h"
#include "files/exercise_key.h"
#include "files/exercise_file.h"
#include "files/setting_names.h"
#include "figures/figure_lines.h"
#include "figures/loop_figures.h"
#include "text/number_text.h"
#include "cli/run_command_line.h"
#include "io/run_file.h"
#include "sim/systems.h"
#include "sweep/tuning_map.h"
#include "older_exercise.h"

namespace {

QByteArray contents(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A closed PID loop around an oscillatory plant with a square setpoint and
// seeded noise: every column of the run file moves.
Exercise pid_exercise() {
  Exercise e;
  e.preset = "Oscylacyjny 1";
  e.run.plant[0] = 0.9;
  e.run.closed_loop = true;
  e.run.pid.kp = 2.0;
  e.run.pid.ki = 0.5;
  e.run.pid.kd = 0.2;
  set_setpoint_type(e, "Schodkowa");
  e.run.sp_freq = 0.2;
  e.run.disturbance = true;
  e.run.seed = 3;
  return e;
}

class BatchRun : public ::testing::Test {
 protected:
  QString path(const QString& name) const { return dir.filePath(name); }

  QString exercise_file(const Exercise& e, const QString& name = "ćwiczenie.json") const {
    EXPECT_EQ(save_exercise_file(path(name), e), QString());
    return path(name);
  }

  // Runs the command line in this process; out and err are kept.
  int regsim(const QStringList& arguments) {
    std::ostringstream o, e;
    const int code = run_command_line(CommandLine::parse(QStringList{"regsim"} + arguments), o, e);
    out = o.str();
    err = e.str();
    return code;
  }

  std::vector<std::string> out_lines() const {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  QTemporaryDir dir;
  std::string out;
  std::string err;
};

TEST_F(BatchRun, StepsCountTicksAfterTheStartSampleAndDurationIsReachedExactly) {
  Exercise e;
  e.run.window = 1e9;
  const QString exercise = exercise_file(e);
  ASSERT_EQ(regsim({"--batch", exercise, "--steps", "7", "--output", path("kroki.csv")}), 0) << err;
  const regsim::RunFileRead steps = regsim::read_run_file(contents(path("kroki.csv")).toStdString());
  ASSERT_TRUE(steps.series);
  EXPECT_EQ(steps.series->size(), 8u);
  ASSERT_EQ(regsim({"--batch", exercise, "--duration", "1,02", "--output", path("czas.csv")}), 0) << err;
  const regsim::RunFileRead timed = regsim::read_run_file(contents(path("czas.csv")).toStdString());
  ASSERT_TRUE(timed.series);
  const auto& t = timed.series->t_data();
  EXPECT_GE(t.back(), 1.02);
  EXPECT_LT(t[t.size() - 2], 1.02);
  EXPECT_TRUE(out.empty());  // no figures asked for
}

// Samples beyond the kept-sample limit used to be dropped without a word:
// the file began far into the run and the exit status said all was well.
// Said once on standard error, as the window's status line says it; the
// status stays 0, the file holds the samples kept. A run within the limit,
// or one whose window drops its samples, says nothing.
TEST_F(BatchRun, SamplesBeyondTheKeptLimitAreSaidOnStandardError) {
  Exercise e;
  struct Case {
    double window;
    long long steps;
    bool beyond;
  };
  for (const Case c : {Case{1e9, 6, true}, Case{1e9, 4, false}, Case{0.1, 40, false}}) {
    e.run.window = c.window;
    CommandLine command = CommandLine::parse(
        {"regsim", "--batch", exercise_file(e), "--steps", QString::number(c.steps), "--output", path("o.csv")});
    command.batch.kept_sample_limit = 5;
    std::ostringstream o, w;
    EXPECT_EQ(run_command_line(command, o, w), 0) << w.str();
    const regsim::RunFileRead read = regsim::read_run_file(contents(path("o.csv")).toStdString());
    ASSERT_TRUE(read.series);
    EXPECT_EQ(w.str(), c.beyond ? "Uwaga: przebieg przekroczył 5 zachowanych próbek: najstarsze odrzucono, bo okno "
                                  "czasu ich nie usuwa; zachowane próbki zaczynają się od t = " +
                                      regsim::format_number(read.series->t_data().front()) + " s.\n"
                                : "")
        << c.steps;
    if (c.beyond) {
      EXPECT_GT(read.series->t_data().front(), 0.0);
    }
  }
}

struct DivergedCase {
  const char* name;
  double c;       // of y' = -c·y + u in open loop from u = 1: c < 0 runs away
  double window;  // s
  long long steps;
  const char* notice;  // "" none, "rośnie" the divergence, "Pierwsza" the first sample not finite
};

void PrintTo(const DivergedCase& c, std::ostream* os) { *os << c.name; }

class DivergedRun : public BatchRun, public ::testing::WithParamInterface<DivergedCase> {};

// A diverged batch run used to be silent: a file of inf, "Uchyb ustalony:
// -inf" and exit 0. It now says on standard error what the window's status
// line says, the first sample holding inf or nan even when the window of
// time has dropped it; the exit status stays 0.
TEST_P(DivergedRun, SaysWhatTheWindowSays) {
  const DivergedCase& c = GetParam();
  Exercise e;
  e.run.plant[0] = 0.0;
  e.run.plant[2] = c.c;
  e.run.sp_base = 1.0;
  e.run.window = c.window;
  ASSERT_EQ(regsim({"--batch", exercise_file(e), "--steps", QString::number(c.steps), "--output", path("o.csv")}), 0);
  // The same run by hand: which sample first holds inf, and when.
  regsim::ControlSystem loop(regsim::PIDController(1, 0, 0, -50, 50), {0.0, 1.0, c.c, 1.0}, 0.05);
  double t = 0.0;
  std::uint64_t number = 1;
  regsim::LoopOutput out{};
  do {
    t += 0.05;
    ++number;
    out = loop.step(1.0, 0.0, true);
  } while (std::isfinite(out.y) && number <= static_cast<std::uint64_t>(c.steps));
  const std::string notice = c.notice;
  if (notice.empty()) {
    EXPECT_EQ(err, "");
  } else if (notice == "rośnie") {
    EXPECT_EQ(err, "Uwaga: Wyjście obiektu rośnie bez ograniczeń (niestabilny układ lub za duży krok dt).\n");
  } else {
    EXPECT_EQ(err, QString("Uwaga: Pierwsza próbka przebiegu z wartością nieskończoną lub nieokreśloną: nr %1, t = "
                           "%2 s (y = inf, e = -inf).\n")
                       .arg(number)
                       .arg(t, 0, 'f', 2)
                       .toStdString());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, DivergedRun,
    ::testing::Values(DivergedCase{"stable", 1.0, 20.0, 300, ""},
                      DivergedCase{"large_but_finite", -100.0, 20.0, 150, "rośnie"},
                      DivergedCase{"infinite", -100.0, 20.0, 300, "Pierwsza"},
                      DivergedCase{"infinite_sample_dropped_by_the_window", -100.0, 1.0, 300, "Pierwsza"}),
    [](const auto& info) { return std::string(info.param.name); });

struct BatchRefusal {
  const char* name;
  QStringList extra;    // after --batch EXERCISE
  const char* message;  // the whole of standard error
};

void PrintTo(const BatchRefusal& c, std::ostream* os) { *os << c.name; }

class BatchRefusals : public BatchRun, public ::testing::WithParamInterface<BatchRefusal> {};

TEST_P(BatchRefusals, EndWithCodeTwoAndNoOutput) {
  const QString exercise = exercise_file(pid_exercise());
  const QStringList length{"--steps", "20", "--output", path("przebieg.csv")};
  EXPECT_EQ(regsim(QStringList{"--batch", exercise} + length + GetParam().extra), 2);
  EXPECT_EQ(err, GetParam().message);
  EXPECT_FALSE(QFile::exists(path("przebieg.csv")));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BatchRefusals,
    ::testing::Values(
        BatchRefusal{"set_not_a_number", {"--set", "plant.a=pół"}, "--set: Klucz „plant.a”: oczekiwano liczby.\n"},
        BatchRefusal{"plant_without_derivative",
                     {"--set", "plant.a=0", "--set", "plant.b=0"},
                     "Symulacja zatrzymana: Obiekt z a = 0 i b = 0 nie ma pochodnej: równanie jest nieokreślone.\n"},
        BatchRefusal{"seed_not_a_number", {"--set", "disturbance.seed=abc"},
                     "--set: Klucz „disturbance.seed”: oczekiwano liczby całkowitej od 0 do 9007199254740992 albo "
                     "null.\n"},
        BatchRefusal{"seed_beyond_doubles", {"--set", "disturbance.seed=9007199254740993"},
                     "--set: Klucz „disturbance.seed”: oczekiwano liczby całkowitej od 0 do 9007199254740992 albo "
                     "null.\n"},
        // Each used to run and report success: 201 rows at t = 0, time
        // running backwards, rows of inf and nan, u held at u_min.
        BatchRefusal{"step_of_zero", {"--set", "simulation.dt=0"},
                     "--set: Klucz „simulation.dt”: 0.0 poza zakresem, oczekiwano liczby > 0.0 i ≤ 1000000.0.\n"},
        BatchRefusal{"negative_step", {"--set", "simulation.dt=-0,05"},
                     "--set: Klucz „simulation.dt”: -0.05 poza zakresem, oczekiwano liczby > 0.0 i ≤ 1000000.0.\n"},
        BatchRefusal{"step_beyond_time", {"--set", "simulation.dt=1e308"},
                     "--set: Klucz „simulation.dt”: 1e+308 poza zakresem, oczekiwano liczby > 0.0 i ≤ 1000000.0.\n"},
        BatchRefusal{"negative_window", {"--set", "simulation.window=-1"},
                     "--set: Klucz „simulation.window”: -1.0 poza zakresem, oczekiwano liczby ≥ 0.0.\n"},
        BatchRefusal{"limits_crossed", {"--set", "controller.u_min=60"},
                     "--set: Klucz „controller.u_min”: 60.0 jest większe niż controller.u_max (50.0).\n"},
        // Used to run, its line of past outputs growing to 543 MB for a 28 KB file.
        BatchRefusal{"delay_beyond_the_limit",
                     {"--set", "plant.delay=1e9"},
                     "Symulacja zatrzymana: Opóźnienie obiektu to 20000000000 kroków dt, a najwięcej można 20000000 "
                     "(tyle próbek mieści przebieg): skróć opóźnienie albo zwiększ dt.\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A tiny dt with --duration used to run for ever; a run of more than 10^10
// ticks is refused before it starts, naming the count, whichever way its
// length is given.
TEST_F(BatchRun, RunOfMoreTicksThanTheLimitIsRefusedBeforeItStarts) {
  struct Case {
    const char* dt;
    QStringList length;
    const char* ticks;
  };
  const Case cases[] = {{"1e-17", {"--duration", "1"}, "100000000000000000"},
                        {"1e-300", {"--duration", "1"}, "9.999999999999999e+299"},
                        {"0.05", {"--duration", "500000000.05"}, "10000000001"},
                        {"0.05", {"--steps", "10000000001"}, "10000000001"}};
  for (const Case& c : cases) {
    EXPECT_EQ(regsim(QStringList{"--batch", exercise_file(pid_exercise()), "--set", QString("simulation.dt=") + c.dt,
                                 "--output", path("o.csv")} +
                     c.length),
              2);
    EXPECT_EQ(err, std::string("Symulacja zatrzymana: przebieg miałby ") + c.ticks +
                       " kroków, a najwięcej można 10000000000: zwiększ krok simulation.dt albo skróć przebieg.\n");
    EXPECT_FALSE(QFile::exists(path("o.csv")));
  }
}

// Both ends of each axis lie in its key's range, yet some combinations
// may still hold u_min above u_max: refused before any run, naming the
// worst one.
TEST_F(BatchRun, SweepWhoseLimitsCrossSomewhereIsRefused) {
  const QString exercise = exercise_file(pid_exercise());
  const QStringList sweep{"--batch", exercise, "--steps", "5", "--table", path("t.csv")};
  EXPECT_EQ(regsim(sweep + QStringList{"--sweep", "controller.u_max=100:-100:3"}), 2);
  EXPECT_EQ(err, "Przegląd: Klucz „controller.u_min”: -50.0 jest większe niż controller.u_max (-100.0).\n");
  EXPECT_EQ(regsim(sweep + QStringList{"--sweep", "controller.u_min=-5:5:3", "--sweep", "controller.u_max=6:4:3"}), 2);
  EXPECT_EQ(err, "Przegląd: Klucz „controller.u_min”: 5.0 jest większe niż controller.u_max (4.0).\n");
  EXPECT_FALSE(QFile::exists(path("t.csv")));
  EXPECT_EQ(regsim(sweep + QStringList{"--sweep", "controller.u_min=-5:4:3", "--sweep", "controller.u_max=6:4:3"}), 0)
      << err;
}

// A type text nearly a megabyte long used to be echoed whole in the
// warning. Only a file of an older version holds one.
TEST_F(BatchRun, LongListTextsAreCutInTheWarning) {
  Exercise e;
  set_setpoint_type(e, QString(200000, QChar(u'ś')));
  set_controller_type(e, QString(400000, 'x'));
  QFile file(path("stare.json"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_GT(file.write(version_two_json(e)), 0);
  file.close();
  ASSERT_EQ(regsim({"--batch", path("stare.json"), "--steps", "1"}), 0);
  EXPECT_EQ(err, "Uwaga: typ wartości zadanej „" + QString(60, QChar(u'ś')).toStdString() +
                     "…” nie jest żadnym z „Stała”, „Sinusoidalna”, „Schodkowa”: wartość zadana wynosi 0.\n"
                     "Uwaga: typ regulatora „" + std::string(60, 'x') +
                     "…” to nie „PID”: użyty zostanie regulator dwupozycyjny.\n");
}

TEST_F(BatchRun, BadExerciseOrStandingStepEndsWithCodeTwo) {
  QByteArray text = exercise_json(pid_exercise());
  text.replace("    \"kp\": 2.0,\n", "");
  QFile file(path("zły.json"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(text);
  file.close();
  EXPECT_EQ(regsim({"--batch", path("zły.json"), "--steps", "5", "--output", path("o.csv")}), 2);
  EXPECT_EQ(err, QString("Nie wczytano ćwiczenia %1: Klucz „controller.kp”: brak klucza\n").arg(path("zły.json")).toStdString());
  // A step of 0 s used to be taken and then found never to reach the
  // duration; it is refused as --set gives it.
  EXPECT_EQ(regsim({"--batch", exercise_file(pid_exercise()), "--duration", "1", "--set", "simulation.dt=0",
                    "--output", path("o.csv")}),
            2);
  EXPECT_EQ(err, "--set: Klucz „simulation.dt”: 0.0 poza zakresem, oczekiwano liczby > 0.0 i ≤ 1000000.0.\n");
  EXPECT_FALSE(QFile::exists(path("o.csv")));
}

TEST_F(BatchRun, FailedWriteKeepsTheOlderFile) {
  const QString output = path("przebieg.csv");
  QFile old(output);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("stary przebieg\r\n");
  old.close();
  // Files may not grow past 1 KiB, as on a full disk.
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  const auto handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = limit;
  small.rlim_cur = 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const int code = regsim({"--batch", exercise_file(pid_exercise()), "--steps", "500", "--output", output});
  setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, handler);
  EXPECT_EQ(code, 1);
  EXPECT_TRUE(err.starts_with("Nie udało się zapisać pliku " + output.toStdString() + ": ")) << err;
  EXPECT_EQ(contents(output), "stary przebieg\r\n");
  // No temporary file left beside it.
  EXPECT_EQ(QDir(dir.path()).entryList({"przebieg*"}, QDir::Files | QDir::Hidden), QStringList{"przebieg.csv"});
}

// The figure as --figures prints it, from the number a table holds.
std::string shown_from_table(const std::string& field, std::string_view printed) {
  if (field.empty()) return "—";
  std::string point = field;
  std::replace(point.begin(), point.end(), ',', '.');
  const auto value = regsim::parse_file_number(point);
  EXPECT_TRUE(value) << field;
  std::string text = regsim::figure_text(value);
  // The unit, if any, is what follows the number in the printed text.
  const std::size_t blank = printed.find(' ');
  if (blank != std::string_view::npos) text.append(printed.substr(blank));
  return text;
}

std::vector<std::string> fields_of(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, ';');) fields.push_back(field);
  if (!line.empty() && line.back() == ';') fields.emplace_back();
  return fields;
}

TEST_F(BatchRun, SweepTableHoldsTheFiguresOfSingleRunsWhateverTheThreads) {
  const QString exercise = exercise_file(pid_exercise());
  const QStringList sweep{"--batch", exercise, "--duration", "8", "--sweep", "controller.kp=1:3:3",
                          "--log-sweep", "controller.kd=0.01:1:2", "--table"};
  ASSERT_EQ(regsim(sweep + QStringList{path("jeden.csv"), "--threads", "1"}), 0) << err;
  ASSERT_EQ(regsim(sweep + QStringList{path("trzy.csv"), "--threads", "3"}), 0) << err;
  const QByteArray table = contents(path("jeden.csv"));
  EXPECT_EQ(table, contents(path("trzy.csv")));
  const QList<QByteArray> lines = table.split('\n');
  ASSERT_EQ(lines.size(), 1 + 6 + 1);  // header, rows, nothing after the last line end
  EXPECT_EQ(lines[0].toStdString(),
            "controller.kp;controller.kd;ρ;Stabilność (symulacja);Przeregulowanie;Czas narastania;Czas regulacji;"
            "Uchyb ustalony;Nasycenie;IAE;ISE;Przełączenia;Okres cyklu;Amplituda cyklu;Odchyłka maks.;"
            "Czas powrotu\r");
  const char* combinations[][2] = {{"1.0", "0.01"}, {"1.0", "1.0"}, {"2.0", "0.01"},
                                   {"2.0", "1.0"},  {"3.0", "0.01"}, {"3.0", "1.0"}};
  for (int row = 0; row < 6; ++row) {
    std::string line = lines[row + 1].toStdString();
    ASSERT_TRUE(line.ends_with('\r'));
    line.pop_back();
    const std::vector<std::string> fields = fields_of(line);
    ASSERT_EQ(fields.size(), 2u + 2u + regsim::kFigureCount) << line;
    ASSERT_EQ(regsim({"--batch", exercise, "--duration", "8", "--set",
                      QString("controller.kp=%1").arg(combinations[row][0]), "--set",
                      QString("controller.kd=%1").arg(combinations[row][1]), "--figures"}),
              0);
    const std::vector<std::string> printed = out_lines();
    ASSERT_EQ(printed.size(), regsim::kFigureCount);
    EXPECT_EQ(fields[0], QString(combinations[row][0]).replace('.', ',').toStdString());
    EXPECT_EQ(fields[1], QString(combinations[row][1]).replace('.', ',').toStdString());
    EXPECT_EQ(fields[3], "stabilna") << line;
    for (std::size_t f = 0; f < regsim::kFigureCount; ++f) {
      const std::string label(regsim::kFigureLabels[f]);
      ASSERT_TRUE(printed[f].starts_with(label + " ")) << printed[f];
      const std::string shown = printed[f].substr(label.size() + 1);
      EXPECT_EQ(shown_from_table(fields[4 + f], shown), shown) << "row " << row << ", " << label;
    }
  }
}

// The sweep's workers start one by one; the one the system refuses ends the
// sweep before any row is run, saying how many had started, and no table is
// written: a sweep on fewer threads than asked would only seem slow.
TEST_F(BatchRun, SweepRefusesWhenAWorkerThreadCannotStart) {
  const QString exercise = exercise_file(pid_exercise());
  CommandLine command = CommandLine::parse({"regsim", "--batch", exercise, "--steps", "50", "--sweep",
                                            "controller.kp=1:3:40", "--threads", "4", "--table", path("t.csv")});
  ASSERT_EQ(command.action, CommandLine::Action::Batch);
  auto started = std::make_shared<std::atomic<int>>(0);
  command.batch.start_thread = [started](std::function<void()> job) {
    if (++*started > 2) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    return std::thread(std::move(job));
  };
  std::ostringstream o, e;
  EXPECT_EQ(run_batch(command.batch, o, e), ExitCode::Refused);
  EXPECT_EQ(e.str(),
            "Nie udało się uruchomić wątku przeglądu (uruchomiono 2 z 4): system odmówił kolejnego wątku (brak "
            "pamięci albo limit wątków); podaj mniej w --threads.\n");
  EXPECT_EQ(o.str(), "");
  EXPECT_FALSE(QFile::exists(path("t.csv")));
  // With every thread there, the same command makes the table.
  command.batch.start_thread = {};
  EXPECT_EQ(run_batch(command.batch, o, e), ExitCode::Done);
  EXPECT_EQ(contents(path("t.csv")).count('\n'), 1 + 40);
}

// A row whose response is still on its way leaves its settling time and
// steady error empty; the row beside it, settled, has them.
TEST_F(BatchRun, SweepRowOfAResponseStillMovingLeavesItsSettlingFieldsEmpty) {
  Exercise e;
  e.run.closed_loop = true;
  e.run.pid.kp = 1.0;
  e.run.sp_base = 1.0;
  const QString exercise = exercise_file(e);
  ASSERT_EQ(regsim({"--batch", exercise, "--duration", "10", "--sweep", "controller.ki=0.02:2:2", "--table",
                    path("wolny.csv")}),
            0)
      << err;
  const QList<QByteArray> lines = contents(path("wolny.csv")).split('\n');
  ASSERT_EQ(lines.size(), 1 + 2 + 1);
  const auto column = [&](const std::string& name) {
    const std::vector<std::string> header = fields_of(lines[0].trimmed().toStdString());
    return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin());
  };
  const std::size_t settling = column("Czas regulacji"), steady = column("Uchyb ustalony");
  const std::vector<std::string> slow = fields_of(lines[1].trimmed().toStdString());
  const std::vector<std::string> fast = fields_of(lines[2].trimmed().toStdString());
  ASSERT_LT(steady, slow.size());
  EXPECT_EQ(slow[settling], "") << "Ki = 0.02: y is at 0.6 of its way at 10 s";
  EXPECT_EQ(slow[steady], "");
  EXPECT_NE(fast[settling], "") << "Ki = 2 has settled by then";
  EXPECT_EQ(fast[steady], "0,0");
}

// The tuning map and a sweep of the same grid run the same loops: the map's
// best point is the smallest IAE among the rows the table calls stable.
TEST_F(BatchRun, TuningMapBestPointIsTheSmallestStableFigureOfTheSweepTable) {
  Exercise e = pid_exercise();
  set_setpoint_type(e, "Stała");
  e.run.sp_base = 1.0;
  e.run.window = 1000.0;
  ASSERT_EQ(regsim({"--batch", exercise_file(e), "--duration", "10", "--sweep", "controller.ki=0:6:7", "--sweep",
                    "controller.kp=0.5:4:8", "--table", path("t.csv")}),
            0)
      << err;
  regsim::MapRequest request;
  request.base = e.run;
  request.x = regsim::MapAxis{regsim::Gain::Kp, 0.5, 4.0, 8};
  request.y = regsim::MapAxis{regsim::Gain::Ki, 0.0, 6.0, 7};
  request.duration = 10.0;
  regsim::MapProgress progress;
  const std::optional<regsim::TuningMap> map = regsim::compute_tuning_map(request, progress);
  ASSERT_TRUE(map && map->best);

  const auto number = [](std::string field) {
    std::replace(field.begin(), field.end(), ',', '.');
    return regsim::parse_file_number(field).value_or(NAN);
  };
  constexpr std::size_t kIae = 4 + 5;  // after the gains, ρ and the verdict
  const QList<QByteArray> lines = contents(path("t.csv")).split('\n');
  ASSERT_EQ(lines.size(), 1 + 7 * 8 + 1);
  std::optional<std::vector<std::string>> smallest;
  int unstable = 0;
  for (int row = 0; row < 7 * 8; ++row) {
    std::string line = lines[row + 1].toStdString();
    line.pop_back();
    const std::vector<std::string> fields = fields_of(line);
    const bool stable = fields[3] == "stabilna";
    EXPECT_EQ(map->stable(row % 8, row / 8), stable) << line;
    EXPECT_EQ(map->radius[static_cast<std::size_t>(row)], number(fields[2])) << line;
    unstable += !stable;
    if (stable && (!smallest || number(fields[kIae]) < number((*smallest)[kIae]))) smallest = fields;
  }
  EXPECT_GT(unstable, 0);
  ASSERT_TRUE(smallest);
  EXPECT_EQ(map->best->gains.y, number((*smallest)[0]));
  EXPECT_EQ(map->best->gains.x, number((*smallest)[1]));
  EXPECT_EQ(map->best->value, number((*smallest)[kIae]));
}

TEST_F(BatchRun, SweepOfANonlinearLoopLeavesItsRhoEmpty) {
  Exercise e = pid_exercise();
  set_controller_type(e, "Dwupozycyjny");
  ASSERT_EQ(regsim({"--batch", exercise_file(e), "--steps", "100", "--sweep", "controller.x_max=0.1:0.2:2",
                    "--table", path("t.csv")}),
            0)
      << err;
  const QList<QByteArray> lines = contents(path("t.csv")).split('\n');
  ASSERT_GE(lines.size(), 2);
  EXPECT_TRUE(lines[1].startsWith("0,1;;regulator nieliniowy — analiza liniowa niedostępna;")) << lines[1].data();
}

TEST_F(BatchRun, StoppedRunInASweepLeavesNoTable) {
  Exercise e = pid_exercise();
  e.run.plant[0] = 0.0;
  EXPECT_EQ(regsim({"--batch", exercise_file(e), "--steps", "10", "--sweep", "plant.b=1:0:3", "--table",
                    path("t.csv"), "--threads", "2"}),
            2);
  EXPECT_EQ(err, "Symulacja zatrzymana, przebieg plant.b=0.0: Obiekt z a = 0 i b = 0 nie ma pochodnej: równanie jest "
                 "nieokreślone.\n");
  EXPECT_FALSE(QFile::exists(path("t.csv")));
}

struct SettingCase {
  const char* name;
  QStringList base;     // --set pairs of both runs
  QStringList setting;  // the --set pairs of the setting itself
  std::function<void(regsim::RunSettings&)> change;  // the same, on the settings of a Run
};

void PrintTo(const SettingCase& c, std::ostream* os) { *os << c.name; }

class BatchSetting : public BatchRun, public ::testing::WithParamInterface<SettingCase> {
 protected:
  // A PID loop that sits at u_max after every rise of the setpoint, on a
  // plant slow enough for a dead time to matter.
  static Exercise limited_pid() {
    Exercise e = pid_exercise();
    e.preset = "Inercyjny 2";
    e.run.plant[0] = 0.0;
    e.run.plant[1] = 1.5;
    e.run.plant[2] = 1.5;
    e.run.plant[3] = 0.9;
    e.run.pid.ki = 1.0;
    e.run.pid.u_max = 1.5;
    e.run.window = 1e9;
    return e;
  }

  QStringList sets(const QStringList& pairs) const {
    QStringList options;
    for (const QString& pair : pairs) options << "--set" << pair;
    return options;
  }
};

// Every key the new settings brought reaches the run through --set: the
// file is that of a Run with the setting changed, and not that of the run
// without it.
TEST_P(BatchSetting, ReachesTheRunThroughSet) {
  const SettingCase& c = GetParam();
  const Exercise base = limited_pid();
  const QString exercise = exercise_file(base);
  const QStringList run{"--batch", exercise, "--steps", "400", "--output"};
  ASSERT_EQ(regsim(run + QStringList{path("bez.csv")} + sets(c.base)), 0) << err;
  ASSERT_EQ(regsim(run + QStringList{path("z.csv")} + sets(c.base + c.setting)), 0) << err;

  Exercise with_base = base;
  for (const QString& pair : c.base) {
    ASSERT_EQ(find_exercise_key(pair.section('=', 0, 0))->read_text(pair.section('=', 1), with_base), QString());
  }
  regsim::RunSettings settings = with_base.run;
  c.change(settings);
  regsim::Run expected(settings);
  ASSERT_EQ(run_from_rest(expected, {400, std::nullopt}), regsim::RunStop{});
  EXPECT_TRUE(contents(path("z.csv")) == QByteArray::fromStdString(regsim::write_run_file(expected.series())));
  EXPECT_FALSE(contents(path("z.csv")) == contents(path("bez.csv")));
}

INSTANTIATE_TEST_SUITE_P(
    NewKeys, BatchSetting,
    ::testing::Values(
        SettingCase{"delay", {}, {"plant.delay=0.5"}, [](regsim::RunSettings& s) { s.delay = 0.5; }},
        SettingCase{"load",
                    {},
                    {"load.enabled=true", "load.amplitude=-0,5", "load.time=7"},
                    [](regsim::RunSettings& s) { s.load = {true, -0.5, 7.0}; }},
        SettingCase{"conditional_integration",
                    {},
                    {"controller.anti_windup=całkowanie warunkowe"},
                    [](regsim::RunSettings& s) { s.pid.anti_windup = regsim::AntiWindup::Conditional; }},
        SettingCase{"tracking",
                    {},
                    {"controller.anti_windup=śledzenie", "controller.tt=0.5"},
                    [](regsim::RunSettings& s) {
                      s.pid.anti_windup = regsim::AntiWindup::Tracking;
                      s.pid.tt = 0.5;
                    }},
        SettingCase{"on_off_levels",
                    {"controller.type=Dwupozycyjny"},
                    {"controller.u_off=-0.5", "controller.u_on=2"},
                    [](regsim::RunSettings& s) { s.two_position = {0.1, 0.1, -0.5, 2.0}; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BatchRun, SweepVariesTheDeadTime) {
  const QString exercise = exercise_file(pid_exercise());
  ASSERT_EQ(regsim({"--batch", exercise, "--duration", "8", "--sweep", "plant.delay=0:0.5:2", "--table",
                    path("t.csv")}),
            0)
      << err;
  const QList<QByteArray> lines = contents(path("t.csv")).split('\n');
  ASSERT_EQ(lines.size(), 1 + 2 + 1);
  EXPECT_TRUE(lines[0].startsWith("plant.delay;")) << lines[0].data();
  EXPECT_TRUE(lines[1].startsWith("0,0;")) << lines[1].data();
  EXPECT_TRUE(lines[2].startsWith("0,5;")) << lines[2].data();
  // The figures after ρ and the verdict: the dead time changed them.
  const auto figures = [](const QByteArray& line) {
    const std::vector<std::string> fields = fields_of(line.toStdString());
    return std::vector<std::string>(fields.begin() + 3, fields.end());
  };
  EXPECT_NE(figures(lines[1]), figures(lines[2]));
}

TEST(ExampleExercise, IsWrittenInTheFixedForm) {
  const QString example = REGSIM_SOURCE_DIR "/examples/inercyjny_pid.json";
  const ExerciseRead read = read_exercise_file(example);
  ASSERT_TRUE(read.exercise) << read.error.toStdString();
  EXPECT_EQ(exercise_json(*read.exercise), contents(example));
}

#ifdef REGSIM_PROGRAM
// The real program, started as a user would start it from a terminal with
// no display at all.
class Program : public BatchRun {
 protected:
  int run_program(const QStringList& arguments) {
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment.remove(name);
    program.setProcessEnvironment(environment);
    program.start(REGSIM_PROGRAM, arguments);
    EXPECT_TRUE(program.waitForFinished(60000));
    out = program.readAllStandardOutput().toStdString();
    err = program.readAllStandardError().toStdString();
    return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
  }
};

TEST_F(Program, BatchRunsWithoutADisplay) {
  const QString example = REGSIM_SOURCE_DIR "/examples/inercyjny_pid.json";
  const QStringList run{"--batch", example, "--steps", "300", "--figures", "--output"};
  ASSERT_EQ(run_program(run + QStringList{path("program.csv")}), 0) << err;
  EXPECT_EQ(out_lines().size(), regsim::kFigureCount);
  const std::string printed = out;
  ASSERT_EQ(regsim(run + QStringList{path("tu.csv")}), 0);
  EXPECT_EQ(printed, out);
  EXPECT_EQ(contents(path("program.csv")), contents(path("tu.csv")));
  EXPECT_EQ(contents(path("program.csv")).count('\n'), 1 + 301);
}

// A system that refuses a thread (here: too little address space for their
// stacks) used to end the sweep with an English std::system_error and a
// core dump.
TEST_F(Program, SweepWhoseThreadsCannotStartEndsWithCodeTwoAndAPolishMessage) {
  QProcess program;
  program.setChildProcessModifier([] {
    const rlimit little{512ull << 20, 512ull << 20};
    setrlimit(RLIMIT_AS, &little);
  });
  program.start(REGSIM_PROGRAM, {"--batch", exercise_file(pid_exercise()), "--steps", "10", "--sweep",
                                 "controller.kp=1:2:256", "--threads", "256", "--table", path("t.csv")});
  ASSERT_TRUE(program.waitForFinished(60000));
  err = program.readAllStandardError().toStdString();
  ASSERT_EQ(program.exitStatus(), QProcess::NormalExit) << err;
  EXPECT_EQ(program.exitCode(), 2) << err;
  EXPECT_TRUE(err.starts_with("Nie udało się uruchomić wątku przeglądu (uruchomiono ")) << err;
  EXPECT_TRUE(err.ends_with(" z 256): system odmówił kolejnego wątku (brak pamięci albo limit wątków); podaj mniej "
                            "w --threads.\n"))
      << err;
  EXPECT_FALSE(QFile::exists(path("t.csv")));
}

TEST_F(Program, RefusalsEndWithCodeTwoAndAPolishMessage) {
  EXPECT_EQ(run_program({"--batch", path("brak.json"), "--steps", "5", "--output", path("o.csv")}), 2);
  EXPECT_EQ(err, QString("Nie wczytano ćwiczenia %1: Plik %1 nie istnieje.\n").arg(path("brak.json")).toStdString());
  EXPECT_FALSE(QFile::exists(path("o.csv")));
  EXPECT_EQ(run_program({"--steps", "5"}), 2);
  EXPECT_EQ(err, "Opcja --steps działa tylko z --batch.\nPomoc: regsim --help\n");
  EXPECT_EQ(run_program({"--help"}), 0);
  EXPECT_TRUE(out.starts_with("Użycie:\n")) << out;
}
#endif

}  // namespace
