// Tasks in exercise files and the grading of a class's solutions: the
// reader's refusals, and the rows of --grade for a folder of solutions,
// their marks checked against figures worked out here from the samples.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <sstream>

#include "cli/command_line.h"
#include "files/exercise_file.h"
#include "run/run.h"
#include "cli/run_command_line.h"
#include "run/run_from_rest.h"

namespace {

// The plant reads a·y'' + b·y' + c·y = k·u, so this one is 1.5y' + 1.5y = 0.9u. The other helpers
// and both folder tests start from this exercise, so a new number here moves the expected rows as
// well.
Exercise task_exercise() {
  Exercise e;
  e.run.plant = {0.0, 1.5, 1.5, 0.9};
  e.run.closed_loop = true;
  e.run.sp_base = 1.0;
  Task task;
  task.title = "Regulator PI obiektu inercyjnego";
  task.text = "Dobierz Kp i Ki.";
  task.duration = 30.0;
  task.locked = {"plant", "simulation"};
  // Each criterion holds the figure, its lower bound, its upper bound, a bound on its magnitude
  // and its points. The order fixes the indexes in the refusals below and the column pairs of the
  // table; the points add up to 2 + 1 + 1 + 1 = 5, which the last row is checked against.
  task.criteria = {{regsim::GradedFigure::Overshoot, {}, 10.0, {}, 2},
                   {regsim::GradedFigure::SettlingTime, {}, 8.0, {}, 1},
                   {regsim::GradedFigure::SteadyError, {}, {}, 0.01, 1},
                   {regsim::GradedFigure::Stable, {}, {}, {}, 1}};
  e.task = task;
  return e;
}

// Carries the whole task along with the gains, because grading compares the solution's task and
// locked settings with the teacher's file.
Exercise solution(double kp, double ki, const QString& author) {
  Exercise e = task_exercise();
  e.run.pid.kp = kp;
  e.run.pid.ki = ki;
  e.solution = Solution{author, "2027-01-08T10:15:00Z", "regsim"};
  return e;
}

TEST(TaskFile, ReadsBackWhatItWritesAndRefusesNamingTheKey) {
  // The quotes in the author's name must be escaped in JSON, so the round trip covers that too.
  const Exercise e = solution(2.0, 1.0, "Anna; \"Nowak\"");
  const QByteArray text = exercise_json(e);
  const ExerciseRead read = read_exercise(text);
  ASSERT_TRUE(read.exercise) << read.error.toStdString();
  EXPECT_EQ(*read.exercise, e);
  // Writing what was read gives the same bytes: the writer has one fixed form, and the text
  // replacements below lean on it.
  EXPECT_EQ(exercise_json(*read.exercise), text);

  // One edit of a valid file and the start of the message it must bring. Indexes in the messages
  // count from zero, so settling_time, the second criterion, is criteria[1].
  struct Refusal {
    const char* from;
    const char* to;
    const char* message_start;
  };
  const Refusal refusals[] = {
      {"\"figure\": \"settling_time\"", "\"figure\": \"czas\"", "Klucz „task.criteria[1].figure”: wskaźnik „czas”"},
      {"{\"figure\": \"stable\"}", "{\"figure\": \"stable\", \"max\": 1.0}", "Klucz „task.criteria[3]”: „stable”"},
      {"{\"figure\": \"settling_time\", \"max\": 8.0}", "{\"figure\": \"settling_time\"}",
       "Klucz „task.criteria[1]”: brak granicy"},
      {"[\"plant\", \"simulation\"]", "[\"plant\", \"obiekt\"]", "Klucz „task.locked[1]”: „obiekt”"},
      {"\"duration\": 30.0", "\"duration\": -1.0", "Klucz „task.duration”"},
      {"\"title\":", "\"tytul\": \"x\", \"title\":", "Klucz „task.tytul”: nieznany klucz"},
      // A task came with version 3: an older file holds none (nor a solution).
      {"\"version\": 3", "\"version\": 2", "Klucz „solution”: nieznany klucz"},
  };
  for (const Refusal& r : refusals) {
    QByteArray changed = text;
    // Without this check, a change in the writer's spacing would leave the text untouched, and the
    // test would then blame the reader for accepting a valid file.
    ASSERT_TRUE(changed.contains(r.from)) << r.from;
    changed.replace(r.from, r.to);
    const ExerciseRead refused = read_exercise(changed);
    EXPECT_FALSE(refused.exercise) << r.to;
    EXPECT_TRUE(refused.error.startsWith(QString::fromUtf8(r.message_start))) << refused.error.toStdString();
  }
}

// The figures of a solution's graded run, from its samples: the overshoot
// over y_f = SP (a stable PI loop) and the time to the last sample outside
// ±2 % of the step.
struct Expected {
  // In percent of the step, as the table gives it; the settling time is in seconds from the start.
  double overshoot;
  double settling;
};
Expected figures_from_samples(const Exercise& e) {
  regsim::RunSettings s = e.run;
  // Far longer than the 30 s run, since both figures need the samples from the very start.
  s.window = 1e9;
  regsim::Run run(s);
  // The 30 s must match the task's duration, or the figures would describe a different run from
  // the graded one.
  EXPECT_FALSE(regsim::run_from_rest(run, regsim::RunLength{std::nullopt, 30.0}));
  const auto& t = run.series().t_data();
  const auto& y = run.series().y_data();
  double peak = 0.0, last_out = 0.0;
  // The peak starts at 0, so a response that stays below the setpoint has no overshoot. The last
  // sample outside the band wins, so a response that leaves it again counts as unsettled until
  // then. A peak of 1.08 gives 8 %.
  for (std::size_t i = 1; i < y.size(); ++i) {
    peak = std::max(peak, y[i] - 1.0);
    if (std::abs(y[i] - 1.0) > 0.02) last_out = t[i];
  }
  return {100.0 * peak, last_out};
}

double cell_number(const QString& cell) { return QString(cell).replace(',', '.').toDouble(); }

TEST(Grading, AFolderOfSolutionsGivesOneRowEachWithMarksOfTheirFigures) {
  QTemporaryDir dir;
  const QString task_path = dir.filePath("zadanie.json");
  ASSERT_EQ(save_exercise_file(task_path, task_exercise()), QString());
  QDir(dir.path()).mkdir("klasa");
  const auto put = [&](const QString& name, const Exercise& e) {
    ASSERT_EQ(save_exercise_file(dir.filePath("klasa/" + name), e), QString());
  };
  // The letters in front of the names set the sorted order, so that rows 1 to 7 follow these files
  // and row 0 is the header.
  put("a_dobre.json", solution(2.0, 1.0, "Anna"));
  put("b_przeregulowanie.json", solution(1.0, 8.0, "Bartek"));
  put("c_wolne.json", solution(1.0, 0.05, "Celina"));
  put("d_niestabilne.json", solution(-3.0, 1.0, "Darek"));
  Exercise edited = solution(2.0, 1.0, "Ewa");
  edited.run.plant[1] = 0.5;  // locked: the task's b is graded
  put("e_zablokowane.json", edited);
  Exercise other = solution(2.0, 1.0, "Franek");
  other.task->title = "Inne zadanie";
  put("f_inne.json", other);
  QFile broken(dir.filePath("klasa/g_zepsute.json"));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("{ nie json");
  broken.close();

  std::ostringstream out, err;
  const QString table = dir.filePath("oceny.csv");
  // The exit code is 0 although one file is unreadable and another belongs to a different task:
  // such files get a row with a remark and do not stop the grading.
  ASSERT_EQ(run_command_line(CommandLine::parse({"regsim", "--grade", task_path, dir.filePath("klasa"), "--output",
                                                 table}),
                             out, err),
            0)
      << err.str();
  QFile file(table);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(file.readAll()).split("\r\n", Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 1 + 7);
  EXPECT_TRUE(lines[0].startsWith("plik;autor;overshoot ≤ 10,0;")) << lines[0].toStdString();
  EXPECT_TRUE(lines[0].endsWith(";punkty;maks.;uwagi"));
  // Cells 0 and 1 are the file and author, then each of the four criteria takes a figure and a
  // mark (2 to 9), then come points (10), maximum (11) and remarks (12). The split knows no
  // quoting, so the names in this folder hold no semicolon.
  const auto row = [&](int i) { return lines[i].split(';'); };

  // The rows come sorted; each graded one holds its figures and their marks.
  for (const auto& [index, kp, ki] : {std::tuple{1, 2.0, 1.0}, {2, 1.0, 8.0}, {3, 1.0, 0.05}}) {
    const QStringList cells = row(index);
    const Expected want = figures_from_samples(solution(kp, ki, ""));
    EXPECT_NEAR(cell_number(cells[2]), want.overshoot, 1e-9) << lines[index].toStdString();
    EXPECT_EQ(cells[3], want.overshoot <= 10.0 ? "tak" : "nie");
    if (cells[4].isEmpty()) {
      EXPECT_EQ(cells[5], "nie") << "a response still moving fails its bound";
    } else {
      EXPECT_NEAR(cell_number(cells[4]), want.settling, 1e-9);
      EXPECT_EQ(cells[5], want.settling <= 8.0 ? "tak" : "nie");
    }
  }
  // With these gains the loop is s² + 1.6s + 4.8, a damping ratio of about 0.37. In the next row
  // Ki 0.05 leaves a pole near -0.019, a time constant of some 50 s in a 30 s run. Kp -3 makes the
  // damping term 1.5 - 2.7, which is negative.
  EXPECT_EQ(row(2)[3], "nie") << "Kp 1, Ki 8 overshoots";
  EXPECT_EQ(row(3)[5], "nie") << "Ki 0.05 is slow";
  EXPECT_EQ(row(4)[9], "nie") << "a negative Kp makes the loop unstable";
  EXPECT_EQ(row(4)[10], "0");
  // The locked b was graded as the task has it: the row is the good one's.
  EXPECT_EQ(row(5).mid(2, 9), row(1).mid(2, 9));
  EXPECT_TRUE(row(5).last().contains("zmieniono zablokowane ustawienie plant.b")) << lines[5].toStdString();
  // The gains are those of the good solution, so the zero comes from the changed title alone.
  EXPECT_TRUE(row(6).last().contains("inne zadanie"));
  EXPECT_EQ(row(6)[10], "0");
  EXPECT_TRUE(row(7).last().startsWith("nie wczytano pliku"));
  EXPECT_EQ(row(7)[11], "5");
}

// The same file without a task stands in for both the task and the solutions. The refusal must
// give exit code 2 and leave no table file behind.
TEST(Grading, ABadTaskWritesNoTable) {
  QTemporaryDir dir;
  Exercise no_task = task_exercise();
  no_task.task.reset();
  ASSERT_EQ(save_exercise_file(dir.filePath("zwykle.json"), no_task), QString());
  std::ostringstream out, err;
  const QString table = dir.filePath("oceny.csv");
  EXPECT_EQ(run_command_line(CommandLine::parse({"regsim", "--grade", dir.filePath("zwykle.json"),
                                                 dir.filePath("zwykle.json"), "--output", table}),
                             out, err),
            2);
  EXPECT_FALSE(QFile::exists(table));
  EXPECT_NE(err.str().find("nie zawiera zadania"), std::string::npos) << err.str();
}

}  // namespace

namespace {

TEST(Grading, TheExampleTaskAndItsSolutionAreInTheFixedForm) {
  for (const char* name : {"zadanie_pi.json", "zadanie_pi_rozwiazanie.json"}) {
    QFile file(QString(REGSIM_SOURCE_DIR) + "/examples/" + name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    const QByteArray bytes = file.readAll();
    const ExerciseRead read = read_exercise(bytes);
    ASSERT_TRUE(read.exercise) << name << ": " << read.error.toStdString();
    ASSERT_TRUE(read.exercise->task) << name;
    // Compared byte for byte, so the example files must be written anew whenever the writer's form
    // changes.
    EXPECT_EQ(exercise_json(*read.exercise), bytes) << name;
  }
}

}  // namespace

namespace {

// One run's figures as a table, as a sweep's row without swept keys: what
// a teacher's script reads instead of the printed lines.
TEST(Grading, ATableOfOneRunHoldsTheFiguresItPrints) {
  QTemporaryDir dir;
  const QString exercise = dir.filePath("e.json");
  ASSERT_EQ(save_exercise_file(exercise, solution(2.0, 1.0, "")), QString());
  std::ostringstream out, err, printed;
  const QString table = dir.filePath("t.csv");
  // The same exercise is run twice for 20 s, once into a table and once as printed lines, so that
  // the two outputs can be compared.
  ASSERT_EQ(run_command_line(CommandLine::parse({"regsim", "--batch", exercise, "--duration", "20", "--table", table}),
                             out, err),
            0)
      << err.str();
  ASSERT_EQ(run_command_line(CommandLine::parse({"regsim", "--batch", exercise, "--duration", "20", "--figures"}),
                             printed, err),
            0);
  QFile file(table);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(file.readAll()).split("\r\n", Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[0].startsWith("ρ;Stabilność (symulacja);Przeregulowanie;"));
  // The settling time printed is the one tabled (a point in place of the comma).
  const QStringList header = lines[0].split(';'), cells = lines[1].split(';');
  // Found by its heading, so that columns may be added before it. A missing heading gives -1,
  // which must be caught before it is used as an index.
  const auto column = header.indexOf("Czas regulacji");
  ASSERT_GE(column, 0);
  const std::string text = printed.str();
  const auto at = text.find("Czas regulacji: ");
  ASSERT_NE(at, std::string::npos);
  // The heading with its colon and space is 16 bytes long; the number runs from there to the space
  // before its unit.
  const std::string shown = text.substr(at + 16, text.find(' ', at + 16) - at - 16);
  // A relative tolerance, since the printed text may be rounded more coarsely than the cell.
  EXPECT_NEAR(QString(cells[column]).replace(',', '.').toDouble(), std::stod(shown), 1e-3 * std::stod(shown));
}

}  // namespace

// A criterion as the file names it (the table's header) and as a student
// reads it in the tab, with the figure's unit and each bound it has.
TEST(Grading, ACriterionIsNamedByItsKeyAndInPolish) {
  using regsim::Criterion;
  using regsim::GradedFigure;
  struct Case {
    Criterion criterion;
    const char* key_text;
    const char* label;
  };
  // Together the rows cover an upper bound, a lower one, both at once, a magnitude and no bound at
  // all. In the label the unit follows each bound, the degree sign without a space.
  const Case cases[] = {
      {{GradedFigure::Overshoot, {}, 10.0, {}, 2}, "overshoot ≤ 10,0", "Przeregulowanie ≤ 10,0 %"},
      {{GradedFigure::PhaseMargin, 45.0, 70.0, {}, 1}, "phase_margin ≥ 45,0 ≤ 70,0", "Zapas fazy ≥ 45,0°, ≤ 70,0°"},
      {{GradedFigure::SteadyError, {}, {}, 0.01, 1}, "steady_error |·| ≤ 0,01", "|Uchyb ustalony| ≤ 0,01"},
      {{GradedFigure::GainMargin, 6.0, {}, {}, 1}, "gain_margin ≥ 6,0", "Zapas wzmocnienia ≥ 6,0 dB"},
      {{GradedFigure::Stable, {}, {}, {}, 1}, "stable", "Stabilność (symulacja): stabilna"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(regsim::criterion_text(c.criterion, ','), c.key_text);
    EXPECT_EQ(regsim::criterion_label(c.criterion, ','), c.label);
  }
}
