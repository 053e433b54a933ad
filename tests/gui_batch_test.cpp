// Batch runs against the window: the same exercise, Start and ticks must
// give the same saved file and the same quality figures.
#include <QTemporaryDir>
#include <sstream>

#include "command_line.h"
#include "exercise_file.h"
#include "figure_lines.h"
#include "loop_quality_monitor.h"
#include "quality_figures_frame.h"
#include "run_file.h"
#include "run_file_loader.h"
#include "run_command_line.h"
#include "gui_fixture.h"
#include "window_file_opening.h"

namespace {

struct WindowCase {
  const char* name;
  Exercise exercise;
};

void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }

Exercise closed_pid() {
  Exercise e;
  e.preset = "Oscylacyjny 1";
  e.a = 0.9;
  e.controller_enabled = true;
  e.kp = 2.0;
  e.ki = 0.5;
  e.kd = 0.2;
  e.setpoint_type = "Sinusoidalna";
  return e;
}

Exercise on_off() {
  Exercise e;
  e.preset = "Inercyjny 1";
  e.b = 2.0;
  e.controller_type = "Dwupozycyjny";
  e.controller_enabled = true;
  e.x_min = 0.05;
  e.sp_base = 1.0;
  return e;
}

Exercise open_loop() {
  Exercise e;
  e.a = 1.2;
  e.b = 0.5;
  e.k = 0.8;
  e.setpoint_type = "Sinusoidalna";
  e.sp_freq = 0.3;
  return e;
}

Exercise square() {
  Exercise e = closed_pid();
  e.preset = "Inercyjny 3";
  e.a = 0.0;
  e.b = 1.0;
  e.c = 2.0;
  e.k = 1.2;
  e.u_max = 1.5;  // saturates: the figures count time at the limit
  e.setpoint_type = "Schodkowa";
  e.sp_freq = 0.2;
  return e;
}

Exercise unknown_setpoint_text() {
  Exercise e = open_loop();
  e.setpoint_type = "sinus";  // whole-number zeros for sp and u
  return e;
}

Exercise seeded_noise() {
  Exercise e = closed_pid();
  e.disturbance_enabled = true;
  e.disturbance_amp = 0.2;
  e.seed = 11;
  return e;
}

class BatchAgainstWindow : public GuiTest, public ::testing::WithParamInterface<WindowCase> {
 protected:
  static constexpr int kTicks = 500;  // 25 s of dt 0.05: the 20 s window trims

  // The figures as the frame shows them, once its texts have caught up.
  std::vector<std::string> frame_figures() {
    plot_of(gui)->replot();
    EXPECT_TRUE(wait_until([&] { return !quality_monitor_of(gui)->texts_pending(); }, 2000));
    std::vector<std::string> shown;
    for (int i = 0; i < QualityFiguresFrame::kFigures; ++i) {
      const auto figure = static_cast<QualityFiguresFrame::Figure>(i);
      shown.push_back((QualityFiguresFrame::label_of(figure) + " " + figures_frame_of(gui)->field(figure)->text())
                          .toStdString());
    }
    return shown;
  }

  QTemporaryDir dir;
};

TEST_P(BatchAgainstWindow, SavesTheSameFileAndShowsTheSameFigures) {
  const Exercise& exercise = GetParam().exercise;
  if (exercise.seed) {
    GTEST_SKIP() << "the window draws its disturbance from a generator of its own until it records through Run";
  }
  const QString exercise_path = dir.filePath("ćwiczenie.json");
  ASSERT_EQ(save_exercise_file(exercise_path, exercise), QString());

  // The window: the exercise loaded, Start (the start sample and one tick),
  // then the remaining ticks by hand, then "Zapisz CSV".
  apply_exercise(*gui, exercise);
  click(button(gui, "Start"));
  for (int i = 1; i < kTicks; ++i) gui->_step();
  tick_timer_of(gui).stop();
  save_answer = dir.filePath("okno.csv");
  click(button(gui, "Zapisz CSV"));
  const std::vector<std::string> shown = frame_figures();

  std::ostringstream out, err;
  const CommandLine command = CommandLine::parse({"regsim", "--batch", exercise_path, "--steps",
                                                  QString::number(kTicks), "--output", dir.filePath("batch.csv"),
                                                  "--figures"});
  ASSERT_EQ(run_command_line(command, out, err), 0) << err.str();
  const QByteArray window_file = read_all(dir.filePath("okno.csv"));
  // The window trimmed the run to its last 20 s.
  ASSERT_GT(window_file.count('\n'), 300);
  ASSERT_LT(window_file.count('\n'), kTicks);
  EXPECT_TRUE(window_file == read_all(dir.filePath("batch.csv")));
  std::vector<std::string> printed;
  std::istringstream lines(out.str());
  for (std::string line; std::getline(lines, line);) printed.push_back(line);
  EXPECT_EQ(printed, shown);
}

INSTANTIATE_TEST_SUITE_P(Loops, BatchAgainstWindow,
                         ::testing::Values(WindowCase{"closed_pid", closed_pid()}, WindowCase{"on_off", on_off()},
                                           WindowCase{"open_loop", open_loop()}, WindowCase{"square", square()},
                                           WindowCase{"unknown_setpoint_text", unknown_setpoint_text()},
                                           WindowCase{"seeded_noise", seeded_noise()}),
                         [](const auto& info) { return std::string(info.param.name); });

class ExerciseInWindow : public GuiTest {
 protected:
  QTemporaryDir dir;
};

TEST_F(ExerciseInWindow, EverySettingReachesTheWidgetsAndComesBack) {
  Exercise e = square();
  e.controller_type = "Dwupozycyjny";
  e.x_min = 0.3;
  e.x_max = 0.4;
  e.disturbance_enabled = true;
  e.disturbance_amp = 0.07;
  e.dt = 0.02;
  e.window = 30.0;
  e.pace = "×10";
  e.show_y = false;
  e.show_u = true;
  e.show_e = true;
  e.show_sp = false;
  apply_exercise(*gui, e);
  EXPECT_EQ(exercise_of(*gui), e);
  EXPECT_EQ(list(gui, "Typ obiektu:")->currentText(), "Inercyjny 3");
  EXPECT_TRUE(two_position_group_of(gui)->isVisibleTo(gui));
  // The loop is built from the fields, as "Zastosuj regulator" builds it.
  EXPECT_EQ(loop_of(gui).dt, 0.02);
  EXPECT_EQ(std::get<regsim::TwoPositionController>(loop_of(gui).controller).x_max, 0.4);
  e.preset.reset();
  apply_exercise(*gui, e);
  EXPECT_EQ(list(gui, "Typ obiektu:")->currentIndex(), -1);
}

TEST_F(ExerciseInWindow, LoadingDuringARunKeepsTheSeriesAndRebuildsTheLoopFromRest) {
  slow_ticks();
  click(check(gui, "Włącz regulator"));
  click(button(gui, "Start"));
  for (int i = 0; i < 5; ++i) gui->_step();
  const QByteArray before = QByteArray::fromStdString(regsim::write_run_file(series_of(gui)));
  Exercise e = exercise_of(*gui);
  e.kp = 4.0;
  apply_exercise(*gui, e);
  EXPECT_EQ(QByteArray::fromStdString(regsim::write_run_file(series_of(gui))), before);
  EXPECT_TRUE(is_running(gui));
  EXPECT_EQ(loop_of(gui).state, (regsim::PlantState{0.0, 0.0}));
  EXPECT_EQ(std::get<regsim::PIDController>(loop_of(gui).controller).kp, 4.0);
}

TEST_F(ExerciseInWindow, FileNamedOnTheCommandLineOpensByItsContent) {
  Exercise e;
  e.kp = 3.5;
  const QString exercise_path = dir.filePath("bez_rozszerzenia");
  ASSERT_EQ(save_exercise_file(exercise_path, e), QString());
  open_file_in_window(*gui, exercise_path);
  EXPECT_EQ(field(gui, "Kp:")->text(), "3.5");

  const QString run_path = dir.filePath("przebieg.json");  // a run file whatever its name
  write_all(run_path, "t;y;u;e;sp\r\n0;1;2;3;4\r\n0,5;1,5;2,5;3,5;4,5\r\n");
  open_file_in_window(*gui, run_path);
  ASSERT_TRUE(wait_until([this] { return !loader_of(gui)->busy(); }));
  EXPECT_EQ(series_of(gui).size(), 2u);
  EXPECT_EQ(open_dialogs, 0);

  QByteArray bad = exercise_json(e);
  bad.replace("\"kp\": 3.5", "\"kp\": true");
  write_all(exercise_path, bad);
  type_into(field(gui, "Kp:"), "1.25");
  open_file_in_window(*gui, exercise_path);
  EXPECT_EQ(field(gui, "Kp:")->text(), "1.25");
  ASSERT_EQ(errors.size(), 1);
  EXPECT_EQ(errors[0], QString("Błąd odczytu: Nie wczytano ćwiczenia %1:\nKlucz „controller.kp”: oczekiwano liczby\n"
                               "Ustawienia pozostały bez zmian.")
                           .arg(exercise_path));
}

}  // namespace
