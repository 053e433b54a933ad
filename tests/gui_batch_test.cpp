// Batch runs against the window: the same exercise, Start and ticks must
// give the same saved file and the same quality figures.
#include <QTemporaryDir>
#include <sstream>

#include "cli/command_line.h"
#include "files/exercise_file.h"
#include "files/setting_names.h"
#include "figures/figure_lines.h"
#include "window/loop_quality_monitor.h"
#include "window/quality_figures_frame.h"
#include "io/run_file.h"
#include "files/run_file_loader.h"
#include "cli/run_command_line.h"
#include "gui_fixture.h"
#include "older_exercise.h"
#include "grading/graded_run.h"
#include "window/task_tab.h"
#include "window/window_file_opening.h"

namespace {

// The name becomes the suffix of the generated test name, so it must be unique among the cases and
// hold only letters, digits and underscores.
struct WindowCase {
  const char* name;
  Exercise exercise;
};

// GoogleTest finds this by argument-dependent lookup and uses it in failure messages; without it
// the struct would be printed as raw bytes.
void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }

// Also the starting point of square(), delayed_load() and seeded_noise(), so a value changed here
// reaches those cases unless they overwrite it.
Exercise closed_pid() {
  Exercise e;
  e.preset = "Oscylacyjny 1";
  e.run.plant[0] = 0.9;
  e.run.closed_loop = true;
  e.run.pid.kp = 2.0;
  e.run.pid.ki = 0.5;
  e.run.pid.kd = 0.2;
  set_setpoint_type(e, "Sinusoidalna");
  return e;
}

// Sets x_min but leaves x_max and the two output levels at their defaults; on_off_levels() builds
// on this and replaces the levels.
Exercise on_off() {
  Exercise e;
  e.preset = "Inercyjny 1";
  e.run.plant[1] = 2.0;
  set_controller_type(e, "Dwupozycyjny");
  e.run.closed_loop = true;
  e.run.two_position.x_min = 0.05;
  e.run.sp_base = 1.0;
  return e;
}

// Sets neither a preset nor closed_loop, so both keep the defaults of Exercise.
// unknown_setpoint_text() starts from here.
Exercise open_loop() {
  Exercise e;
  e.run.plant[0] = 1.2;
  e.run.plant[1] = 0.5;
  e.run.plant[3] = 0.8;
  set_setpoint_type(e, "Sinusoidalna");
  e.run.sp_freq = 0.3;
  return e;
}

// All four plant values are written again because closed_pid() has already set plant[0] to 0.9.
// every_setting_changed() starts from this exercise in turn.
Exercise square() {
  Exercise e = closed_pid();
  e.preset = "Inercyjny 3";
  e.run.plant[0] = 0.0;
  e.run.plant[1] = 1.0;
  e.run.plant[2] = 2.0;
  e.run.plant[3] = 1.2;
  e.run.pid.u_max = 1.5;  // saturates: the figures count time at the limit
  set_setpoint_type(e, "Schodkowa");
  e.run.sp_freq = 0.2;
  return e;
}

Exercise unknown_setpoint_text() {
  Exercise e = open_loop();
  set_setpoint_type(e, "sinus");  // whole-number zeros for sp and u; only an older file holds it
  return e;
}

// Inercyjny 2 behind half a second of dead time, a PID that hits its upper
// limit and bleeds its integral back, and a load step it must reject.
Exercise delayed_load() {
  Exercise e = closed_pid();
  e.preset = "Inercyjny 2";
  e.run.plant[0] = 0.0;
  e.run.plant[1] = 1.5;
  e.run.plant[2] = 1.5;
  e.run.plant[3] = 0.9;
  e.run.pid.ki = 1.0;
  e.run.pid.u_max = 1.5;
  // With dt 0.05 this delay is ten ticks long.
  e.run.delay = 0.5;
  e.run.pid.anti_windup = anti_windup_of("śledzenie");
  e.run.pid.tt = 0.5;
  set_setpoint_type(e, "Schodkowa");
  e.run.load.enabled = true;
  e.run.load.amplitude = -0.5;
  // The run lasts 25 s and the window keeps the last 20 s, about 5 s to 25 s, so a step at 12 s
  // lies inside the part that is saved and measured.
  e.run.load.time = 12.0;
  return e;
}

// An on/off loop with other levels than 0 and 1: the cycle figures must
// still find its cycles.
Exercise on_off_levels() {
  Exercise e = on_off();
  e.run.two_position.u_off = -0.5;
  e.run.two_position.u_on = 2.0;
  // Two ticks of dt 0.05.
  e.run.delay = 0.1;
  return e;
}

Exercise seeded_noise() {
  Exercise e = closed_pid();
  e.run.disturbance = true;
  e.run.disturbance_amp = 0.2;
  // Both runs must draw the same noise, so the seed is fixed here and reaches the batch run
  // through the exercise file.
  e.run.seed = 11;
  return e;
}

// Each case runs twice: once through the widgets with hand-driven ticks, once through
// run_command_line() on a saved file. The two results are then compared as bytes and as text.
class BatchAgainstWindow : public GuiTest, public ::testing::WithParamInterface<WindowCase> {
 protected:
  static constexpr int kTicks = 500;  // 25 s of dt 0.05: the 20 s window trims

  // The figures as the frame shows them, once its texts have caught up.
  std::vector<std::string> frame_figures() {
    // The texts follow the plot with a delay, so reading them before texts_pending() clears could
    // give those of an earlier state. The check is an EXPECT because ASSERT macros return without
    // a value, which a function returning a vector cannot do.
    plot_of(gui)->replot();
    EXPECT_TRUE(wait_until([&] { return !quality_monitor_of(gui)->texts_pending(); }, 2000));
    std::vector<std::string> shown;
    // The order of the Figure values sets the order of these lines, and the test compares them by
    // position with the batch output. Reordering the enum therefore needs the same order in what
    // --figures prints.
    for (int i = 0; i < QualityFiguresFrame::kFigures; ++i) {
      const auto figure = static_cast<QualityFiguresFrame::Figure>(i);
      shown.push_back((QualityFiguresFrame::label_of(figure) + " " + figures_frame_of(gui)->field(figure)->text())
                          .toStdString());
    }
    return shown;
  }

  // The folder is deleted with the fixture, so files from one test cannot be found by another.
  QTemporaryDir dir;
};

// The window is given the exercise object itself while the batch run reads it back from a file, so
// a setting lost or rounded in the file also shows up as a difference here.
TEST_P(BatchAgainstWindow, SavesTheSameFileAndShowsTheSameFigures) {
  const Exercise& exercise = GetParam().exercise;
  const QString exercise_path = dir.filePath("ćwiczenie.json");
  // A list text that the present format refuses cannot go through save_exercise_file(). Such a
  // case, like "sinus" in unknown_setpoint_text(), is written in the older format instead.
  if (list_text_refusal(exercise).isEmpty()) {
    ASSERT_EQ(save_exercise_file(exercise_path, exercise), QString());
  } else {
    write_all(exercise_path, version_two_json(exercise));
  }

  // The window: the exercise loaded, Start (the start sample and one tick),
  // then the remaining ticks by hand, then "Zapisz CSV".
  gui->apply_exercise(exercise);
  click(button(gui, "Start"));
  // Counting starts at 1 because Start has already made one tick: 1 + 499 gives the 500 that the
  // batch run gets through --steps.
  for (int i = 1; i < kTicks; ++i) gui->driver()._step();
  // The timer has to stop before the save and before frame_figures() waits; a tick of its own
  // would add a sample that the batch run does not have.
  tick_timer_of(gui).stop();
  // This is the path the fixture answers with when the save dialog is asked for, so it must be set
  // before the click.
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
  // 20 s at dt 0.05 is about 400 samples. Untrimmed, the file would have a line for each of the
  // 500 ticks and more, so a count below kTicks shows that trimming took place, and the lower
  // bound above shows that a long run was left to compare.
  ASSERT_LT(window_file.count('\n'), kTicks);
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing both files, hundreds of lines
  // each.
  EXPECT_TRUE(window_file == read_all(dir.filePath("batch.csv")));
  std::vector<std::string> printed;
  std::istringstream lines(out.str());
  // getline drops the line ends and yields nothing after a final newline, so the vectors match
  // only if the number, order and wording of the figures agree.
  for (std::string line; std::getline(lines, line);) printed.push_back(line);
  EXPECT_EQ(printed, shown);
}

INSTANTIATE_TEST_SUITE_P(Loops, BatchAgainstWindow,
                         ::testing::Values(WindowCase{"closed_pid", closed_pid()}, WindowCase{"on_off", on_off()},
                                           WindowCase{"open_loop", open_loop()}, WindowCase{"square", square()},
                                           WindowCase{"unknown_setpoint_text", unknown_setpoint_text()},
                                           WindowCase{"seeded_noise", seeded_noise()},
                                           WindowCase{"delayed_load", delayed_load()},
                                           WindowCase{"on_off_levels", on_off_levels()}),
                         [](const auto& info) { return std::string(info.param.name); });

// Tests of the way between exercise files, widgets and the run. Files are opened and saved through
// the menu actions, with the dialogs answered from the fixture's open_answer, save_answer and
// author_answer.
class ExerciseInWindow : public GuiTest {
 protected:
  // Every setting away from its default, the seed included.
  static Exercise every_setting_changed() {
    Exercise e = square();
    e.preset = "Całkujący 1";
    // The next double above 0.15: a writer that shortened it to 0.15 would read back a different
    // number. The two extreme exponents below test the same way through text.
    e.run.plant[0] = 0.15000000000000002;
    e.run.plant[1] = 1e-05;
    // -0.0 == 0.0 holds for doubles, so comparing exercises cannot reveal a lost sign; comparing
    // written text can.
    e.run.plant[2] = -0.0;
    e.run.plant[3] = 1.5e+300;
    set_controller_type(e, "Dwupozycyjny");
    // Must stay at or below u_max, which square() sets to 1.5, or the file would be refused.
    e.run.pid.u_min = -5.5;
    e.run.two_position.x_min = 0.7;
    e.run.two_position.x_max = 0.8;
    e.run.two_position.u_off = -0.25;
    e.run.two_position.u_on = 4.0;
    e.run.pid.anti_windup = anti_windup_of("całkowanie warunkowe");
    e.run.pid.tt = 3.0;
    // Five ticks of the dt of 0.0001 set below.
    e.run.delay = 0.0005;
    e.run.load.enabled = true;
    e.run.load.amplitude = 13.0;
    e.run.load.time = 14.0;
    e.run.sp_base = -9.0;
    e.run.sp_amp = 10.0;
    e.run.sp_freq = 11.0;
    e.run.disturbance = true;
    e.run.disturbance_amp = 12.0;
    // Up to this value a double holds each whole number exactly; 2^53 + 1 would already be rounded
    // back to 2^53.
    e.run.seed = 9007199254740992;  // 2^53
    e.run.dt = 0.0001;
    e.run.window = 1e9;
    e.pace = regsim::PaceMode::Tenfold;
    e.show_y = false;
    e.show_u = true;
    e.show_e = true;
    e.show_sp = false;
    return e;
  }

  // What the user can see of the settings: every text, list and switch.
  QStringList widget_states() const {
    // Gives one flat list of name=value texts, so two snapshots can be compared with a single
    // check and a difference names its widget. The line edits inside editable lists are found here
    // as well.
    QStringList states;
    for (const QLineEdit* edit : gui->findChildren<QLineEdit*>()) {
      states << edit->accessibleName() + "=" + edit->text();
    }
    for (const QComboBox* list : gui->findChildren<QComboBox*>()) {
      // The index is kept beside the text because in an editable list the text can change while
      // the index stays.
      states << list->accessibleName() + "=" + list->currentText() + "#" + QString::number(list->currentIndex());
    }
    for (const QCheckBox* box : gui->findChildren<QCheckBox*>()) {
      states << box->accessibleName() + "=" + (box->isChecked() ? "1" : "0");
    }
    return states;
  }

  // The answer is set first because trigger() runs the action at once. The tests read the widgets
  // right after this returns, with no wait.
  void load_through_menu(const QString& path) {
    open_answer = path;
    action(gui, "Wczytaj ćwiczenie…")->trigger();
  }

  QTemporaryDir dir;
};

// The values make a full circle: written to a file, loaded into the widgets, checked in the run's
// own settings as well as on screen, then saved from the window and compared with the first file.
TEST_F(ExerciseInWindow, EverySettingGoesThroughTheMenuAndComesBackTheSame) {
  const Exercise e = every_setting_changed();
  const QString given = dir.filePath("dane.json");
  ASSERT_EQ(save_exercise_file(given, e), QString());
  load_through_menu(given);
  EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
  EXPECT_EQ(exercise_dialogs, 1);
  // Numbers are shown in the form the file uses: a whole value keeps its ".0" and a huge one its
  // exponent.
  EXPECT_EQ(field(gui, "Kp:")->text(), "2.0");
  EXPECT_EQ(field(gui, "k:    ")->text(), "1.5e+300");
  EXPECT_EQ(list(gui, "Typ:")->currentText(), controller_type_text(e));
  EXPECT_EQ(list(gui, "Typ SP:")->currentText(), "Schodkowa");
  EXPECT_EQ(list(gui, "Tempo:")->currentText(), "×10");
  EXPECT_EQ(list(gui, "Typ obiektu:")->currentText(), "Całkujący 1");
  EXPECT_TRUE(check(gui, "Dodaj zakłócenie")->isChecked());
  EXPECT_FALSE(check(gui, "y")->isChecked());
  EXPECT_EQ(gui->run().settings().seed, e.run.seed);
  EXPECT_EQ(gui->run().settings().setpoint, regsim::SetpointKind::Square);
  EXPECT_EQ(gui->run().settings().controller, regsim::ControllerKind::TwoPosition);
  // Compared exactly, so turning 0.0001 into field text and back must not change a single bit.
  EXPECT_EQ(gui->run().loop().dt, 0.0001);
  EXPECT_TRUE(status().contains("Wczytano ćwiczenie z pliku " + given)) << status().toStdString();

  // The next dialog opens where the exercise was read.
  const QString saved = dir.filePath("zapisane.json");
  save_answer = saved;
  action(gui, "Zapisz ćwiczenie…")->trigger();
  EXPECT_EQ(dialog_folder, dir.path());
  EXPECT_EQ(status(), "Zapisano ćwiczenie do pliku " + saved);
  // Byte equality also covers key order, number format and the sign of zero, which the comparison
  // of exercises below would miss.
  EXPECT_EQ(read_all(saved), read_all(given));
  const ExerciseRead back = read_exercise_file(saved);
  ASSERT_TRUE(back.exercise) << back.error.toStdString();
  EXPECT_EQ(*back.exercise, e);

  // A cancelled dialog does nothing.
  save_answer.clear();
  // The file from the save above has to go first, or its presence would look like a save made by
  // the cancelled dialog.
  QFile::remove(saved);
  action(gui, "Zapisz ćwiczenie…")->trigger();
  EXPECT_FALSE(QFile::exists(saved));
}

// A student opens a task, changes a free setting and saves: the task goes
// along with the new gains, ready to be graded.
TEST_F(ExerciseInWindow, ATaskOpenedAndSavedTravelsWithTheSolution) {
  // The path is fixed at build time, so the source tree must still be there when the test runs.
  const QString task = QString(REGSIM_SOURCE_DIR) + "/examples/zadanie_pi.json";
  load_through_menu(task);
  ASSERT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
  // What the task locks is read-only and says why; the rest stays free.
  EXPECT_TRUE(field(gui, "b:    ")->isReadOnly());
  EXPECT_EQ(field(gui, "b:    ")->toolTip(), "zablokowane w zadaniu");
  EXPECT_FALSE(list(gui, "Typ obiektu:")->isEnabled()) << "a preset cannot change a locked plant";
  EXPECT_TRUE(field(gui, "dt [s]:")->isReadOnly());
  EXPECT_FALSE(field(gui, "Kp:")->isReadOnly());
  // "Zastosuj regulator" is not clicked here, so the saved gains come from the fields rather than
  // from the running loop.
  type_into(field(gui, "Kp:"), "2.0");
  type_into(field(gui, "Ki:"), "1.0");
  const QString saved = dir.filePath("rozwiazanie.json");
  save_answer = saved;
  action(gui, "Zapisz ćwiczenie…")->trigger();
  const ExerciseRead back = read_exercise_file(saved);
  ASSERT_TRUE(back.exercise) << back.error.toStdString();
  const ExerciseRead given = read_exercise_file(task);
  // Both must hold a task before the next check dereferences them.
  ASSERT_TRUE(back.exercise->task && given.exercise->task);
  EXPECT_EQ(*back.exercise->task, *given.exercise->task);
  EXPECT_EQ(back.exercise->run.pid.kp, 2.0);
  // An exercise without a task frees every setting again.
  load_through_menu(QString(REGSIM_SOURCE_DIR) + "/examples/inercyjny_pid.json");
  // Loading has to lift the locks as well as set them, or the window would stay partly read-only
  // after a task.
  EXPECT_FALSE(field(gui, "b:    ")->isReadOnly());
  EXPECT_NE(field(gui, "b:    ")->toolTip(), "zablokowane w zadaniu");
  EXPECT_TRUE(list(gui, "Typ obiektu:")->isEnabled());
}

// "Zapisz rozwiązanie…" asks for the author once and signs each solution
// saved; without a task there is nothing to solve.
TEST_F(ExerciseInWindow, ASolutionIsSignedByItsAuthorAskedOnce) {
  action(gui, "Zapisz rozwiązanie…")->trigger();
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].startsWith("Brak zadania")) << errors[0].toStdString();
  // The missing task is reported before the author is asked for.
  EXPECT_EQ(author_questions, 0);
  errors.clear();

  load_through_menu(QString(REGSIM_SOURCE_DIR) + "/examples/zadanie_pi.json");
  type_into(field(gui, "Kp:"), "2.0");
  author_answer = "Anna Nowak";
  // The second round is the one that matters for the count below: it signs the file without
  // another question.
  for (const char* name : {"pierwsze.json", "drugie.json"}) {
    save_answer = dir.filePath(name);
    action(gui, "Zapisz rozwiązanie…")->trigger();
    const ExerciseRead back = read_exercise_file(save_answer);
    ASSERT_TRUE(back.exercise) << back.error.toStdString();
    ASSERT_TRUE(back.exercise->solution && back.exercise->task);
    EXPECT_EQ(back.exercise->solution->author, "Anna Nowak");
    // Only the prefix is checked, so the text after it can change without breaking the test.
    EXPECT_TRUE(back.exercise->solution->program.startsWith("regsim "));
    EXPECT_EQ(back.exercise->task->title, "Regulator PI obiektu inercyjnego (zadanie 3)");
  }
  EXPECT_EQ(author_questions, 1);
  EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
}

// A task opens its tab: a row per criterion whose mark follows the run, and
// "Sprawdź zadanie" grades the settings as they stand, in the background.
TEST_F(ExerciseInWindow, TheTaskTabMarksTheRunAndChecksTheSettings) {
  load_through_menu(QString(REGSIM_SOURCE_DIR) + "/examples/zadanie_pi.json");
  auto* tab = gui->findChild<TaskTab*>();
  ASSERT_NE(tab, nullptr);
  // findChild() also finds a page that is not among the tabs; indexOf() gives -1 for that, which
  // the last check of this test relies on.
  ASSERT_TRUE(tabs_of(gui)->indexOf(tab) >= 0);
  EXPECT_EQ(tabs_of(gui)->tabText(tabs_of(gui)->indexOf(tab)), "Zadanie");
  EXPECT_EQ(tabs_of(gui)->currentWidget(), tab);
  // The dash stands until the settings have been graded, and the wait after "Sprawdź zadanie"
  // watches for it to disappear.
  EXPECT_EQ(tab->points_label()->text(), "Punkty: — / 5");
  // A criterion reads in Polish, with the figure's unit.
  EXPECT_EQ(tab->value_field(0)->accessibleName(), "Przeregulowanie ≤ 10.0 % (2 pkt)");
  EXPECT_EQ(tab->value_field(2)->accessibleName(), "|Uchyb ustalony| ≤ 0.01");

  type_into(field(gui, "Kp:"), "2.0");
  type_into(field(gui, "Ki:"), "1.0");
  // The run needs the typed gains before Start.
  click(button(gui, "Zastosuj regulator"));
  click(button(gui, "Start"));
  for (int i = 0; i < 200; ++i) gui->driver()._step();
  tick_timer_of(gui).stop();
  plot_of(gui)->replot();
  ASSERT_TRUE(wait_until([&] { return !quality_monitor_of(gui)->texts_pending(); }, 2000));
  // The stable loop is marked as such while it runs.
  EXPECT_EQ(tab->value_field(3)->text(), "stabilna");
  EXPECT_TRUE(tab->mark_label(3)->text().startsWith("✔"));

  click(button(gui, "Sprawdź zadanie"));
  // Grading runs in the background, so the test waits for a points text without the dash before
  // reading any mark.
  ASSERT_TRUE(wait_until([&] { return tab->points_label()->text().startsWith("Punkty: ") &&
                                      !tab->points_label()->text().contains("—"); },
                         5000));
  const ExerciseRead task = read_exercise_file(QString(REGSIM_SOURCE_DIR) + "/examples/zadanie_pi.json");
  // The expected result comes from calling grade_run() directly on the task's settings with the
  // same two gains, so no points are written into the test.
  regsim::RunSettings settings = task.exercise->run;
  settings.pid.kp = 2.0;
  settings.pid.ki = 1.0;
  const regsim::GradedRun graded = regsim::grade_run(settings, task.exercise->task->duration, task.exercise->task->criteria);
  EXPECT_EQ(tab->points_label()->text(), QString("Punkty: %1 / %2").arg(graded.points).arg(graded.most));
  // Row i of the tab belongs to entry i of passed, so the criteria must keep their order from the
  // file to the tab.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(tab->mark_label(i)->text().startsWith("✔"), graded.passed[static_cast<std::size_t>(i)]) << i;
  }
  // An exercise without a task closes the tab.
  load_through_menu(QString(REGSIM_SOURCE_DIR) + "/examples/inercyjny_pid.json");
  EXPECT_LT(tabs_of(gui)->indexOf(tab), 0);
}

// The window builds a controller from a typed list text, but a file of the
// present version refuses one: none is saved, and the message names the
// list's texts.
TEST_F(ExerciseInWindow, ATypedListTextIsNotSavedAndTheMessageNamesTheList) {
  // Differs from the list's "PID" in case alone, which is enough for the file format to refuse it.
  type_into(list(gui, "Typ:")->lineEdit(), "pid");
  save_answer = dir.filePath("ćwiczenie.json");
  action(gui, "Zapisz ćwiczenie…")->trigger();
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].endsWith("Klucz „controller.type”: typ regulatora „pid” nie istnieje; do wyboru: „PID”, "
                                 "„Dwupozycyjny”"))
      << errors[0].toStdString();
  EXPECT_FALSE(QFile::exists(save_answer));
  errors.clear();
  // The same path is used again: after a refusal, correcting the text is all it takes to save.
  type_into(list(gui, "Typ:")->lineEdit(), "Dwupozycyjny");
  action(gui, "Zapisz ćwiczenie…")->trigger();
  EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
  const ExerciseRead back = read_exercise_file(save_answer);
  ASSERT_TRUE(back.exercise) << back.error.toStdString();
  EXPECT_EQ(back.exercise->run.controller, regsim::ControllerKind::TwoPosition);
}

TEST_F(ExerciseInWindow, ARefusedFileChangesNoWidgetAndNothingOfTheRun) {
  // Typed with a decimal comma and read as 1.25, as the last check of this test shows.
  type_into(field(gui, "Kp:"), "1,25");
  type_into(field(gui, "Baza:"), "abc");  // unreadable: falls back, and stays as typed
  click(check(gui, "Włącz regulator"));
  // Almost all settings differ from what the window holds, so a refused file that was applied even
  // in part would show in the snapshot.
  const QString good = dir.filePath("dobre.json");
  ASSERT_EQ(save_exercise_file(good, every_setting_changed()), QString());
  const QByteArray json = read_all(good);

  // An empty error means that only the common start and end of the message are checked for that
  // case.
  struct Refusal {
    const char* name;
    QByteArray bytes;
    QString error;
  };
  QByteArray wrong_type = json;
  // The pattern must match the writer's output exactly. If it did not, replace() would leave a
  // valid file, the load would succeed and the check for one error would fail; the same goes for
  // the version and the extra key.
  wrong_type.replace("\"kp\": 2.0", "\"kp\": true");
  QByteArray newer = json;
  newer.replace("\"version\": 3", "\"version\": 4");
  QByteArray unknown_key = json;
  unknown_key.replace("\"kp\": 2.0", "\"kp\": 2.0, \"kq\": 1.0");
  const Refusal refusals[] = {
      {"wrong_type", wrong_type, "Klucz „controller.kp”: oczekiwano liczby"},
      {"newer_version", newer, ""},
      {"unknown_key", unknown_key, ""},
      {"not_json", "t;y;u\n", ""},
  };
  // Taken after the typing above and before the first load, so the snapshot includes the
  // unreadable "abc" and the run settings include the typed gain.
  const QStringList before = widget_states();
  const regsim::RunSettings settings = gui->run().settings();
  const regsim::PlantParams plant = gui->run().loop().params;
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    errors.clear();
    const QString path = dir.filePath(QString(r.name) + ".json");
    write_all(path, r.bytes);
    load_through_menu(path);
    // An ASSERT because errors[0] is read next.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith("Błąd odczytu: Nie wczytano ćwiczenia " + path + ":\n"));
    EXPECT_TRUE(errors[0].endsWith("\nUstawienia pozostały bez zmian."));
    if (!r.error.isEmpty()) {
      EXPECT_TRUE(errors[0].contains(r.error)) << errors[0].toStdString();
    }
    EXPECT_EQ(widget_states(), before);
    EXPECT_EQ(gui->run().settings().pid.kp, settings.pid.kp);
    EXPECT_EQ(gui->run().settings().seed, settings.seed);
    EXPECT_EQ(gui->run().settings().closed_loop, settings.closed_loop);
    EXPECT_EQ(gui->run().loop().params, plant);
  }
  // Shows that the gain compared in the loop really was the typed one and not a default.
  EXPECT_EQ(gui->run().settings().pid.kp, 1.25);
}

TEST_F(ExerciseInWindow, LoadingThroughTheMenuDuringARunLeavesTheSeries) {
  // Has to come before Start: the sample counts below hold only if no timer tick falls between the
  // manual steps.
  slow_ticks();
  click(button(gui, "Start"));
  for (int i = 0; i < 5; ++i) gui->driver()._step();
  // Writing the series as file bytes gives one value that covers all its columns.
  const QByteArray before = QByteArray::fromStdString(regsim::write_run_file(gui->run().series()));
  const double origin = gui->run().sp_time_offset();
  const std::size_t samples = gui->run().series().size();
  Exercise e = gui->exercise();
  e.run.pid.kp = 4.0;
  set_setpoint_type(e, "Sinusoidalna");
  e.run.seed = 5;
  const QString path = dir.filePath("w_trakcie.json");
  ASSERT_EQ(save_exercise_file(path, e), QString());
  load_through_menu(path);
  EXPECT_EQ(QByteArray::fromStdString(regsim::write_run_file(gui->run().series())), before);
  EXPECT_TRUE(is_running(gui));
  // A new setpoint type starts its waveform at the last sample; the run goes on.
  EXPECT_NE(gui->run().sp_time_offset(), origin);
  EXPECT_EQ(gui->run().sp_time_offset(), gui->run().series().t_data().back());
  gui->driver()._step();
  // Exactly one sample more: the load neither cleared the series nor added to it.
  EXPECT_EQ(gui->run().series().size(), samples + 1);
}

// Goes through apply_exercise() and exercise() without a file, so a failure here points at the
// widgets and not at reading or writing.
TEST_F(ExerciseInWindow, EverySettingReachesTheWidgetsAndComesBack) {
  Exercise e = square();
  set_controller_type(e, "Dwupozycyjny");
  e.run.two_position.x_min = 0.3;
  e.run.two_position.x_max = 0.4;
  e.run.disturbance = true;
  e.run.disturbance_amp = 0.07;
  e.run.dt = 0.02;
  e.run.window = 30.0;
  e.pace = regsim::PaceMode::Tenfold;
  e.show_y = false;
  e.show_u = true;
  e.show_e = true;
  e.show_sp = false;
  gui->apply_exercise(e);
  EXPECT_EQ(gui->exercise(), e);
  EXPECT_EQ(list(gui, "Typ obiektu:")->currentText(), "Inercyjny 3");
  // isVisibleTo() asks whether the group would be seen if the window were; isVisible() would be
  // false whenever the window itself is hidden.
  EXPECT_TRUE(two_position_group_of(gui)->isVisibleTo(gui));
  // The loop is built from the fields, as "Zastosuj regulator" builds it.
  EXPECT_EQ(loop_of(gui).dt, 0.02);
  // std::get throws if the loop holds the other controller, so this checks the kind as well as the
  // threshold.
  EXPECT_EQ(std::get<regsim::TwoPositionController>(loop_of(gui).controller).x_max, 0.4);
  // An exercise without a preset must leave the list with nothing selected, which Qt reports as
  // index -1.
  e.preset.reset();
  gui->apply_exercise(e);
  EXPECT_EQ(list(gui, "Typ obiektu:")->currentIndex(), -1);
}

// Unlike the menu test above, this one looks inside the loop: the recorded samples stay while the
// plant state returns to zero and the controller gets the new gain.
TEST_F(ExerciseInWindow, LoadingDuringARunKeepsTheSeriesAndRebuildsTheLoopFromRest) {
  slow_ticks();
  click(check(gui, "Włącz regulator"));
  click(button(gui, "Start"));
  for (int i = 0; i < 5; ++i) gui->driver()._step();
  const QByteArray before = QByteArray::fromStdString(regsim::write_run_file(series_of(gui)));
  Exercise e = gui->exercise();
  e.run.pid.kp = 4.0;
  gui->apply_exercise(e);
  EXPECT_EQ(QByteArray::fromStdString(regsim::write_run_file(series_of(gui))), before);
  EXPECT_TRUE(is_running(gui));
  EXPECT_EQ(loop_of(gui).state, (regsim::PlantState{0.0, 0.0}));
  EXPECT_EQ(std::get<regsim::PIDController>(loop_of(gui).controller).kp, 4.0);
}

// The fields keep their own reading of these (a negative window drops every
// sample), but a file holding them would be refused by every reader: it is
// not written, and the message names the key and the range.
TEST_F(ExerciseInWindow, SettingsNoFileMayHoldAreNotSaved) {
  // Each pair is one field and a bad text for it; reasons holds the matching message at the same
  // index. The value 60 is refused for exceeding the u_max of 50.0, not for leaving a fixed range.
  const std::pair<const char*, const char*> fields[] = {{"dt [s]:", "0"}, {"Okno [s]:", "-1"}, {"u_min:", "60"}};
  const char* reasons[] = {"Klucz „simulation.dt”: 0.0 poza zakresem, oczekiwano liczby > 0.0 i ≤ 1000000.0",
                           "Klucz „simulation.window”: -1.0 poza zakresem, oczekiwano liczby ≥ 0.0",
                           "Klucz „controller.u_min”: 60.0 jest większe niż controller.u_max (50.0)"};
  for (std::size_t i = 0; i < std::size(fields); ++i) {
    const auto [label, text] = fields[i];
    const QString before = field(gui, label)->text();
    type_into(field(gui, label), text);
    save_answer = dir.filePath("ćwiczenie.json");
    errors.clear();
    action(gui, "Zapisz ćwiczenie…")->trigger();
    ASSERT_EQ(errors.size(), 1) << label;
    EXPECT_EQ(errors[0], QString("Błąd zapisu: Nie udało się zapisać pliku %1:\n%2").arg(save_answer, reasons[i]));
    EXPECT_FALSE(QFile::exists(save_answer)) << label;
    // The old text goes back so that each round has a single bad value; otherwise a later message
    // could name the key of an earlier round.
    type_into(field(gui, label), before);
  }
}

// The names mislead on purpose: the exercise has no extension and the run file ends in .json, so
// the file type can only come from the content.
TEST_F(ExerciseInWindow, FileNamedOnTheCommandLineOpensByItsContent) {
  Exercise e;
  e.run.pid.kp = 3.5;
  const QString exercise_path = dir.filePath("bez_rozszerzenia");
  ASSERT_EQ(save_exercise_file(exercise_path, e), QString());
  open_file_in_window(*gui, exercise_path);
  EXPECT_EQ(field(gui, "Kp:")->text(), "3.5");

  const QString run_path = dir.filePath("przebieg.json");  // a run file whatever its name
  write_all(run_path, "t;y;u;e;sp\r\n0;1;2;3;4\r\n0,5;1,5;2,5;3,5;4,5\r\n");
  open_file_in_window(*gui, run_path);
  // A run file is read in the background, so the series is complete only once the loader is idle.
  // The exercise above was checked without a wait.
  ASSERT_TRUE(wait_until([this] { return !loader_of(gui)->busy(); }));
  EXPECT_EQ(series_of(gui).size(), 2u);
  EXPECT_EQ(open_dialogs, 0);

  QByteArray bad = exercise_json(e);
  bad.replace("\"kp\": 3.5", "\"kp\": true");
  write_all(exercise_path, bad);
  // Differs from both the 3.5 loaded earlier and the broken file's value, so finding 1.25
  // afterwards proves that the field was left alone.
  type_into(field(gui, "Kp:"), "1.25");
  open_file_in_window(*gui, exercise_path);
  EXPECT_EQ(field(gui, "Kp:")->text(), "1.25");
  ASSERT_EQ(errors.size(), 1);
  EXPECT_EQ(errors[0], QString("Błąd odczytu: Nie wczytano ćwiczenia %1:\nKlucz „controller.kp”: oczekiwano liczby\n"
                               "Ustawienia pozostały bez zmian.")
                           .arg(exercise_path));
}

}  // namespace
