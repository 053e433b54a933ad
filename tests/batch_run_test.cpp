#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <functional>
#include <sstream>
#include <sys/resource.h>

#include "batch_run.h"
#include "command_line.h"
#include "exercise_key.h"
#include "exercise_file.h"
#include "figure_lines.h"
#include "loop_figures.h"
#include "number_text.h"
#include "run_command_line.h"
#include "run_file.h"
#include "tuning_map.h"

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
  e.a = 0.9;
  e.controller_enabled = true;
  e.kp = 2.0;
  e.ki = 0.5;
  e.kd = 0.2;
  e.setpoint_type = "Schodkowa";
  e.sp_freq = 0.2;
  e.disturbance_enabled = true;
  e.seed = 3;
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
  e.window = 1e9;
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
                     "Symulacja zatrzymana: Obiekt z a = 0 i b = 0 nie ma pochodnej: równanie jest nieokreślone.\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BatchRun, BadExerciseOrStandingStepEndsWithCodeTwo) {
  QByteArray text = exercise_json(pid_exercise());
  text.replace("    \"kp\": 2.0,\n", "");
  QFile file(path("zły.json"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(text);
  file.close();
  EXPECT_EQ(regsim({"--batch", path("zły.json"), "--steps", "5", "--output", path("o.csv")}), 2);
  EXPECT_EQ(err, QString("Nie wczytano ćwiczenia %1: Klucz „controller.kp”: brak klucza\n").arg(path("zły.json")).toStdString());
  EXPECT_EQ(regsim({"--batch", exercise_file(pid_exercise()), "--duration", "1", "--set", "simulation.dt=0",
                    "--output", path("o.csv")}),
            2);
  EXPECT_EQ(err, "Symulacja zatrzymana: krok simulation.dt = 0.0 nie posuwa czasu naprzód, więc --duration nie "
                 "zostanie osiągnięte.\n");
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

// A row whose response is still on its way leaves its settling time and
// steady error empty; the row beside it, settled, has them.
TEST_F(BatchRun, SweepRowOfAResponseStillMovingLeavesItsSettlingFieldsEmpty) {
  Exercise e;
  e.controller_enabled = true;
  e.kp = 1.0;
  e.sp_base = 1.0;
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
  e.setpoint_type = "Stała";
  e.sp_base = 1.0;
  e.window = 1000.0;
  ASSERT_EQ(regsim({"--batch", exercise_file(e), "--duration", "10", "--sweep", "controller.ki=0:6:7", "--sweep",
                    "controller.kp=0.5:4:8", "--table", path("t.csv")}),
            0)
      << err;
  regsim::MapRequest request;
  request.base = e.run_settings();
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
  e.controller_type = "Dwupozycyjny";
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
  e.a = 0.0;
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
    e.a = 0.0;
    e.b = 1.5;
    e.c = 1.5;
    e.k = 0.9;
    e.ki = 1.0;
    e.u_max = 1.5;
    e.window = 1e9;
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
  regsim::RunSettings settings = with_base.run_settings();
  c.change(settings);
  regsim::Run expected(settings);
  ASSERT_EQ(run_from_rest(expected, {400, std::nullopt}), "");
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
