// The window driven through its real widgets: fields, lists, buttons, ticks.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QTemporaryDir>
#include <bit>
#include <cmath>

#include "gui_fixture.h"
#include "sim/model_presets.h"
#include "text/number_text.h"
#include "sim/setpoint.h"

namespace {

// Drives the window through its real widgets and compares the loop, the recorded series, the run
// flags and the console output with expected values. Most tests work on the fixture's window: they
// fill in fields, click, and then tick either through the real timer or by calling _step directly,
// which leaves out the waiting. Settings reach the loop when an apply button is clicked or a
// preset is chosen, while the setpoint, noise, step and window fields are read as the run goes on,
// so the order of typing and clicking matters. Where equality of doubles is not strict enough,
// their bit patterns are compared, which also tells -0.0 from 0.0.
std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

TEST_F(GuiTest, StartUpState) {
  testing::internal::CaptureStdout();
  // The fixture's window already exists, so a second one is built to capture what construction
  // prints. Its main window is declared first and is therefore destroyed last.
  QMainWindow other;
  ControlSystemGUI fresh(&other);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "building the window applies no plant parameters";

  EXPECT_TRUE(pid_group_of(gui)->isVisible());
  EXPECT_FALSE(two_position_group_of(gui)->isVisible());
  EXPECT_FALSE(check(gui, "Włącz regulator")->isChecked());
  EXPECT_FALSE(check(gui, "Dodaj zakłócenie")->isChecked());
  EXPECT_TRUE(check(gui, "y")->isChecked());
  EXPECT_TRUE(check(gui, "SP")->isChecked());
  EXPECT_FALSE(check(gui, "u")->isChecked());
  EXPECT_FALSE(check(gui, "e")->isChecked());
  // Index -1 means no preset is chosen, and a combo box shows its placeholder text only in that
  // state.
  EXPECT_EQ(list(gui, "Typ obiektu:")->currentIndex(), -1);
  EXPECT_EQ(list(gui, "Typ obiektu:")->placeholderText(), "Wybierz model");
  EXPECT_EQ(list(gui, "Typ:")->currentText(), "PID");
  EXPECT_EQ(list(gui, "Typ SP:")->currentText(), "Stała");
  EXPECT_FALSE(is_running(gui));
  EXPECT_FALSE(is_paused(gui));
  EXPECT_TRUE(series_of(gui).empty());
  EXPECT_TRUE(field(gui, "t:")->isReadOnly());
  EXPECT_TRUE(field(gui, "wartość:")->isReadOnly());

  // The texts are compared as shown, not as numbers: "0.0" and "0" would be the same value but a
  // different display.
  const std::vector<std::pair<QLineEdit*, QString>> texts{
      {field(gui, "a:    "), "0.0"},     {field(gui, "b:    "), "1.0"},       {field(gui, "c:    "), "1.0"},       {field(gui, "k:    "), "1.0"},
      {field(gui, "Kp:"), "1.0"},    {field(gui, "Ki:"), "0.0"},      {field(gui, "Kd:"), "0.0"},      {field(gui, "u_min:"), "-50.0"},
      {field(gui, "u_max:"), "50.0"}, {field(gui, "x_min:"), "0.1"},  {field(gui, "x_max:"), "0.1"},   {field(gui, "Baza:"), "0.0"},
      {field(gui, "Amplituda:"), "1.0"}, {field(gui, "Częstotliwość:"), "0.1"}, {field(gui, "dt [s]:"), "0.05"},    {field(gui, "Okno [s]:"), "20.0"},
      {field(gui, "Amplituda zakłócenia:"), "0.05"}};
  for (const auto& [edit, text] : texts) EXPECT_EQ(edit->text(), text) << edit->accessibleName().toStdString();

  // The first loop: PID (1, 0, 0, -50, 50) on (0, 1, 1, 1) with dt 0.05.
  const auto& pid = std::get<regsim::PIDController>(loop_of(gui).controller);
  EXPECT_EQ(pid.kp, 1.0);
  EXPECT_EQ(pid.u_min, -50.0);
  EXPECT_EQ(loop_of(gui).params, (regsim::PlantParams{0.0, 1.0, 1.0, 1.0}));
  EXPECT_EQ(loop_of(gui).dt, 0.05);
}

TEST_F(GuiTest, WidgetsCarryTheirLabelsAsAccessibleNames) {
  QStringList names;
  for (QWidget* w : gui->findChildren<QWidget*>()) {
    // A typeable list contains a line edit of its own, which carries no label; without this skip
    // it would be examined as a separate field.
    if (qobject_cast<QLineEdit*>(w) && qobject_cast<QComboBox*>(w->parent())) continue;  // a list's own editor
    // QAbstractButton takes in push buttons and check boxes alike, so the switches are examined
    // too.
    if (qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractButton*>(w)) {
      EXPECT_FALSE(w->accessibleName().isEmpty()) << w->metaObject()->className();
      names << w->accessibleName();
    }
  }
  for (const char* expected :
       {"a:    ", "Kp:", "Ki:", "u_min:", "x_max:", "Częstotliwość:", "dt [s]:", "Amplituda zakłócenia:", "Typ:",
        "Typ obiektu:", "Typ SP:", "t:", "wartość:", "Start", "Zamknij", "Zastosuj regulator", "Zastosuj parametry",
        "Włącz regulator", "Dodaj zakłócenie", "SP"}) {
    EXPECT_TRUE(names.contains(QString::fromUtf8(expected))) << expected;
  }
  // Each field's label is its buddy, so the screen reader text matches.
  for (QLabel* label : gui->findChildren<QLabel*>()) {
    // Labels without a buddy, which name no field, are passed over.
    if (label->buddy()) {
      EXPECT_EQ(label->buddy()->accessibleName(), label->text());
    }
  }
}

TEST_F(GuiTest, EquationPictureOrItsReplacementText) {
  // The picture is looked up relative to the working directory.
  const QString here = QDir::currentPath();
  // An empty directory as the working directory makes sure the picture cannot be found.
  QTemporaryDir empty;
  ASSERT_TRUE(QDir::setCurrent(empty.path()));
  QMainWindow other;
  ControlSystemGUI without(&other);
  EXPECT_EQ(without.settings().equation_picture()->text(), "(Brak obrazu równania)");

  ASSERT_TRUE(QDir::setCurrent(REGSIM_SOURCE_DIR));
  QMainWindow root2;
  ControlSystemGUI with(&root2);
  // Goes back before the next ASSERT, because a failed ASSERT leaves the function at once and the
  // tests that follow in this process would start in the wrong directory.
  QDir::setCurrent(here);
  ASSERT_FALSE(with.settings().equation_picture()->pixmap().isNull());
  EXPECT_EQ(with.settings().equation_picture()->pixmap().size(), QSize(230, 50));
}

// One row per wiring of a widget to its action.
struct WiringCase {
  const char* name;
  // Does the user's part; check then looks at the result. Both get the fixture as well as the
  // window, since the dialog counters and the main window belong to the fixture.
  std::function<void(GuiTest&, ControlSystemGUI&)> act;
  std::function<void(GuiTest&, ControlSystemGUI&)> check;
};

// googletest finds this by overload and prints the row's name; otherwise it would dump the bytes
// of the struct.
void PrintTo(const WiringCase& c, std::ostream* os) { *os << c.name; }

class WiringTest : public GuiTest, public ::testing::WithParamInterface<WiringCase> {};

TEST_P(WiringTest, WidgetRunsItsAction) {
  GetParam().act(*this, *gui);
  GetParam().check(*this, *gui);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, WiringTest,
    ::testing::Values(
        WiringCase{"apply_controller_button",
                   [](GuiTest&, ControlSystemGUI& g) {
                     GuiTest::type_into(list(&g, "Typ:")->lineEdit(), "Dwupozycyjny");
                     GuiTest::type_into(field(&g, "x_min:"), "0.2");
                     GuiTest::click(button(&g, "Zastosuj regulator"));
                   },
                   [](GuiTest&, ControlSystemGUI& g) {
                     // ASSERT comes before std::get, which throws when the variant holds the other
                     // controller.
                     ASSERT_TRUE(std::holds_alternative<regsim::TwoPositionController>(loop_of(&g).controller));
                     EXPECT_EQ(std::get<regsim::TwoPositionController>(loop_of(&g).controller).x_min, 0.2);
                     // Typing alone shows the previous group.
                     EXPECT_TRUE(pid_group_of(&g)->isVisible());
                     // The typed text was read by the button but did not become a third item.
                     EXPECT_EQ(list(&g, "Typ:")->count(), 2);
                   }},
        WiringCase{"controller_type_selection",
                   [](GuiTest&, ControlSystemGUI& g) { GuiTest::choose(list(&g, "Typ:"), "Dwupozycyjny"); },
                   [](GuiTest&, ControlSystemGUI& g) {
                     EXPECT_TRUE(two_position_group_of(&g)->isVisible());
                     EXPECT_FALSE(pid_group_of(&g)->isVisible());
                     // Only "Zastosuj regulator" changes the controller.
                     EXPECT_TRUE(std::holds_alternative<regsim::PIDController>(loop_of(&g).controller));
                   }},
        WiringCase{"typed_type_and_enter_add_nothing",
                   [](GuiTest&, ControlSystemGUI& g) {
                     GuiTest::type_into(list(&g, "Typ:")->lineEdit(), "Dwupozycyjny");
                     // In a typeable combo box Enter can add the typed text as a new item. The
                     // counts of 2 and 3 checked below show that neither a known name nor an
                     // unknown one does so here.
                     QTest::keyClick(list(&g, "Typ:")->lineEdit(), Qt::Key_Return);
                     GuiTest::type_into(list(&g, "Typ SP:")->lineEdit(), "Inny");
                     QTest::keyClick(list(&g, "Typ SP:")->lineEdit(), Qt::Key_Return);
                   },
                   [](GuiTest&, ControlSystemGUI& g) {
                     EXPECT_EQ(list(&g, "Typ:")->count(), 2);
                     EXPECT_EQ(list(&g, "Typ SP:")->count(), 3);
                     EXPECT_TRUE(pid_group_of(&g)->isVisible());
                   }},
        WiringCase{"model_menu_choice",
                   [](GuiTest&, ControlSystemGUI& g) { GuiTest::choose(list(&g, "Typ obiektu:"), "Inercyjny 2"); },
                   [](GuiTest&, ControlSystemGUI& g) {
                     EXPECT_EQ(loop_of(&g).params, (regsim::PlantParams{0.0, 1.5, 1.5, 0.9}));
                   }},
        WiringCase{"apply_parameters_button",
                   [](GuiTest&, ControlSystemGUI& g) {
                     GuiTest::type_into(field(&g, "c:    "), "3.5");
                     GuiTest::click(button(&g, "Zastosuj parametry"));
                   },
                   [](GuiTest&, ControlSystemGUI& g) {
                     // Only c, the third of a, b, c, k, was edited; the other three come from
                     // their untouched fields.
                     EXPECT_EQ(loop_of(&g).params, (regsim::PlantParams{0.0, 1.0, 3.5, 1.0}));
                   }},
        WiringCase{"setpoint_type_choice_and_edit",
                   [](GuiTest&, ControlSystemGUI& g) {
                     // A sample at 12.3 gives the series a last time, which the choice of type
                     // must take over as the setpoint's time origin. Choosing the item already
                     // shown has to count too.
                     series_to_edit(&g).push({12.3, 0, 0, 0, 0});
                     GuiTest::choose(list(&g, "Typ SP:"), "Stała");  // the item already shown
                   },
                   [](GuiTest&, ControlSystemGUI& g) {
                     EXPECT_EQ(sp_origin(&g), 12.3);
                     series_to_edit(&g).push({15.0, 0, 0, 0, 0});
                     // Editing the text moves the origin as well: one key press takes it from 12.3
                     // to the new last time, 15.0.
                     QTest::keyClick(list(&g, "Typ SP:")->lineEdit(), Qt::Key_A);
                     EXPECT_EQ(sp_origin(&g), 15.0);
                   }},
        WiringCase{"start_pause_reset_buttons",
                   [](GuiTest&, ControlSystemGUI& g) {
                     GuiTest::type_into(field(&g, "dt [s]:"), "1000");  // the next tick stays far away
                     // Start records samples at 0 and 1000. The default window of 20 s would drop
                     // the first of them, and the check expects both.
                     GuiTest::type_into(field(&g, "Okno [s]:"), "1e9");
                     GuiTest::click(button(&g, "Start"));
                     GuiTest::click(button(&g, "Pauza"));
                   },
                   [](GuiTest&, ControlSystemGUI& g) {
                     // A paused run still counts as running; Pauza changes only the paused flag.
                     EXPECT_TRUE(is_running(&g));
                     EXPECT_TRUE(is_paused(&g));
                     EXPECT_EQ(series_of(&g).size(), 2u);
                     GuiTest::click(button(&g, "Reset"));
                     EXPECT_FALSE(is_running(&g));
                     EXPECT_TRUE(series_of(&g).empty());
                   }},
        WiringCase{"file_buttons_ask_for_paths",
                   [](GuiTest&, ControlSystemGUI& g) {
                     series_to_edit(&g).push({0.0, 0, 0, 0, 0});
                     GuiTest::click(button(&g, "Zapisz CSV"));
                     GuiTest::click(button(&g, "Wczytaj CSV"));
                   },
                   [](GuiTest& t, ControlSystemGUI&) {
                     // The fixture counts the path dialogs, so one of each shows that both buttons
                     // got as far as asking.
                     EXPECT_EQ(t.save_dialogs, 1);
                     EXPECT_EQ(t.open_dialogs, 1);
                   }},
        WiringCase{"close_button", [](GuiTest&, ControlSystemGUI& g) { GuiTest::click(button(&g, "Zamknij")); },
                   [](GuiTest& t, ControlSystemGUI&) { EXPECT_FALSE(t.root->isVisible()); }},
        WiringCase{"plot_switch", [](GuiTest&, ControlSystemGUI& g) { GuiTest::click(check(&g, "u")); },
                   [](GuiTest&, ControlSystemGUI& g) {
                     // The u switch starts off, so one click turns it on, and the plot layout then
                     // holds two elements.
                     EXPECT_EQ(plot_of(&g)->plotLayout()->elementCount(), 2);
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GuiTest, EachPresetFillsFieldsReachesLoopAndReports) {
  for (const auto& preset : regsim::model_presets) {
    // The preset's name comes with its length, which is passed on so that the conversion does not
    // depend on a terminating zero.
    const QString name = QString::fromUtf8(preset.name.data(), static_cast<qsizetype>(preset.name.size()));
    SCOPED_TRACE(name.toStdString());
    testing::internal::CaptureStdout();
    choose(list(gui, "Typ obiektu:"), name);
    const std::string out = testing::internal::GetCapturedStdout();
    const auto [pa, pb, pc, pk] = preset.params;
    // Expected text and field texts go through format_number, so this test checks that the values
    // arrive, while the next one pins the exact characters.
    EXPECT_EQ(out, "Sukces Ustawiono model: a=" + regsim::format_number(pa) + ", b=" + regsim::format_number(pb) +
                       ", c=" + regsim::format_number(pc) + ", k=" + regsim::format_number(pk) + "\n");
    EXPECT_EQ(field(gui, "a:    ")->text().toStdString(), regsim::format_number(pa));
    EXPECT_EQ(field(gui, "k:    ")->text().toStdString(), regsim::format_number(pk));
    EXPECT_EQ(loop_of(gui).params, preset.params);
  }
}

TEST_F(GuiTest, PresetMessagesByteForByte) {
  testing::internal::CaptureStdout();
  choose(list(gui, "Typ obiektu:"), "Oscylacyjny 1");
  choose(list(gui, "Typ obiektu:"), "Oscylacyjny 1");  // the item already shown fires again
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Sukces Ustawiono model: a=0.9, b=1.0, c=1.0, k=1.0\n"
            "Sukces Ustawiono model: a=0.9, b=1.0, c=1.0, k=1.0\n");

  // With a preset selected, "Zastosuj parametry" restores it over edits.
  type_into(field(gui, "a:    "), "0.5");
  // Captured only to keep the output out of the test log; the text is thrown away.
  testing::internal::CaptureStdout();
  click(button(gui, "Zastosuj parametry"));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(field(gui, "a:    ")->text(), "0.9");
  // params[0] is a: the preset's 0.9 has replaced the typed 0.5 in the loop as well as in the
  // field.
  EXPECT_EQ(loop_of(gui).params[0], 0.9);
}

TEST_F(GuiTest, PresetKeepsPlantStateRunning) {
  // The state is set by hand to values no fresh loop would have, so a preset that rebuilt or reset
  // the loop would be noticed. Only the parameters may change.
  loop_to_edit(gui).state = {0.7, 0.2};
  testing::internal::CaptureStdout();
  choose(list(gui, "Typ obiektu:"), "Całkujący 1");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Sukces Ustawiono model: a=0.0, b=1.0, c=0.0, k=1.0\n");
  EXPECT_EQ(loop_of(gui).state, (regsim::PlantState{0.7, 0.2}));
}

TEST_F(GuiTest, UnreadableParameterGivesThreeMessagesInOrder) {
  // One bad field gives two lines, first the notice that the model is not from the list, then the
  // error quoting the text. The parameters are still applied, with the default in place of the bad
  // value.
  type_into(field(gui, "b:    "), "abc");
  testing::internal::CaptureStdout();
  click(button(gui, "Zastosuj parametry"));
  const QString out = QString::fromStdString(testing::internal::GetCapturedStdout());
  const QStringList lines = out.split('\n');
  ASSERT_EQ(lines.size(), 3) << out.toStdString();  // two lines and the final newline
  EXPECT_EQ(lines[0], "Model Model nie z listy");
  EXPECT_TRUE(lines[1].startsWith("Błąd Nie udało się ustawić parametrów modelu: ")) << lines[1].toStdString();
  EXPECT_TRUE(lines[1].contains("abc"));
  EXPECT_EQ(loop_of(gui).params[1], 1.0) << "the default of b is applied";
}

struct FallbackCase {
  const char* name;
  const char* label;
  const char* text;
};

void PrintTo(const FallbackCase& c, std::ostream* os) { *os << c.name; }

// Each row spoils one field, and the same checks run for every row: the spoiled field must give
// its default, and the untouched ones must not be disturbed by it.
class Fallback : public GuiTest, public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(Fallback, UnreadableFieldYieldsDefaultAtApply) {
  type_into(field(gui, GetParam().label), GetParam().text);
  click(button(gui, "Zastosuj regulator"));
  // None of the rows touches the type list, so the controller built is a PID and std::get does not
  // throw.
  const auto& pid = std::get<regsim::PIDController>(loop_of(gui).controller);
  EXPECT_EQ(pid.u_min, -50.0);
  EXPECT_EQ(pid.u_max, 50.0);
  EXPECT_EQ(loop_of(gui).dt, 0.05);
  EXPECT_EQ(loop_of(gui).params, (regsim::PlantParams{0.0, 1.0, 1.0, 1.0}));
}

// The texts fail in different ways: a comma next to a point, letters, nothing at all, an infinity,
// and 1e400, which is beyond the largest double, about 1.8e308.
INSTANTIATE_TEST_SUITE_P(Fields, Fallback,
                         ::testing::Values(FallbackCase{"u_min_comma_and_point", "u_min:", "-3.5,0"},
                                           FallbackCase{"u_min_letters", "u_min:", "minus"},
                                           FallbackCase{"dt_empty", "dt [s]:", ""},
                                           FallbackCase{"dt_inf", "dt [s]:", "inf"},
                                           FallbackCase{"b_overflow", "b:    ", "1e400"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GuiTest, LowerCasePidBuildsTwoPositionController) {
  // The type name is matched with its case, so "pid" is not taken for "PID" and the other
  // controller is built.
  type_into(list(gui, "Typ:")->lineEdit(), "pid");
  click(button(gui, "Zastosuj regulator"));
  EXPECT_TRUE(std::holds_alternative<regsim::TwoPositionController>(loop_of(gui).controller));
}

TEST_F(GuiTest, UnreadableNoiseAmplitudeFallsBackToDefault) {
  slow_ticks();
  type_into(field(gui, "Amplituda zakłócenia:"), "szum");
  click(check(gui, "Dodaj zakłócenie"));
  click(button(gui, "Start"));
  // Open loop, setpoint 0, plant at rest: y is the plant output plus the
  // disturbance, so it shows the drawn amplitude.
  regsim::ControlSystem reference(regsim::PIDController(1, 0, 0, -50, 50), {0.0, 1.0, 1.0, 1.0}, 0.05);
  // The plant is at rest and its input is 0, so the output stays 0 whatever the step; the
  // reference may use 0.05 although the window ticks in steps of 1000.
  const double plant = reference.step(0.0, 0.0, true).y;
  ASSERT_EQ(series_of(gui).size(), 2u);
  const double disturbance = series_of(gui).y_data()[1] - plant;
  EXPECT_LE(std::abs(disturbance), 0.05);
  // A zero here would mean that the unreadable text had switched the disturbance off instead of
  // giving the default amplitude.
  EXPECT_NE(disturbance, 0.0);
}

TEST_F(GuiTest, NegativeNoiseAmplitudeDrawsBetweenBounds) {
  slow_ticks();
  // The sign must not matter: -2.0 has to draw from the same range as 2.0, between -2 and 2.
  type_into(field(gui, "Amplituda zakłócenia:"), "-2.0");
  click(check(gui, "Dodaj zakłócenie"));
  click(button(gui, "Start"));
  for (int i = 0; i < 200; ++i) gui->driver()._step();
  double widest = 0.0;
  for (std::size_t i = 1; i < series_of(gui).size(); ++i) {
    // Every sample is compared with the plant's present state, not the state at its own time. That
    // works only because the plant stays at rest in open loop with setpoint 0. The 1e-9 leaves
    // room for rounding.
    EXPECT_LE(std::abs(series_of(gui).y_data()[i] - loop_of(gui).state[0]), 2.0 + 1e-9);
    widest = std::max(widest, std::abs(series_of(gui).e_data()[i] + series_of(gui).y_data()[i]));
  }
  EXPECT_GT(std::abs(series_of(gui).y_data().back()), 0.0);
}

// Start / Pauza / Reset / tick from every state.
struct StateCase {
  const char* name;
  // The flags put in place before the action. All four combinations occur, including paused
  // without running.
  bool running, paused;
  const char* action;  // "start", "pause", "reset", "tick"
  bool running_after, paused_after;
  int samples_added;   // -1: series emptied
  bool chain_armed;    // a tick pending after the action
};

void PrintTo(const StateCase& c, std::ostream* os) { *os << c.name; }

// Crosses four starting states with four actions, 16 rows in all, so a change to one button shows
// its effect in every state.
class StateTable : public GuiTest, public ::testing::WithParamInterface<StateCase> {};

TEST_P(StateTable, Transition) {
  const StateCase& c = GetParam();
  slow_ticks();
  // One sample to begin with, so that emptying the series, leaving it alone and adding to it can
  // be told apart.
  series_to_edit(gui).push({0.0, 0, 0, 0, 0});
  // Sets the flags without going through Start, so no tick is pending yet. An armed timer at the
  // end must come from the action under test.
  set_run_flags(gui, c.running, c.paused);
  const std::size_t before = series_of(gui).size();
  const std::string action = c.action;
  if (action == "start") click(button(gui, "Start"));
  if (action == "pause") click(button(gui, "Pauza"));
  if (action == "reset") click(button(gui, "Reset"));
  if (action == "tick") gui->driver()._step();
  EXPECT_EQ(is_running(gui), c.running_after);
  EXPECT_EQ(is_paused(gui), c.paused_after);
  // Handled first, because -1 turned into std::size_t would become a huge count.
  if (c.samples_added < 0) {
    EXPECT_TRUE(series_of(gui).empty());
  } else if (action == "start" && c.samples_added == 2) {
    // A new run: the start sample and the first tick.
    ASSERT_EQ(series_of(gui).size(), 2u);
    EXPECT_EQ(series_of(gui).t_data()[0], 0.0);
    // The first tick lands one step after 0, and slow_ticks makes that step 1000.
    EXPECT_EQ(series_of(gui).t_data()[1], 0.05 * 0 + 1000.0);
  } else {
    EXPECT_EQ(series_of(gui).size(), before + static_cast<std::size_t>(c.samples_added));
  }
  // Checked in every row: a pending tick where none belongs would start a second chain, and a
  // missing one would stop the run.
  EXPECT_EQ(tick_timer_of(gui).isActive(), c.chain_armed);
}

// Pauza flips the paused flag even when nothing runs, and Start on a paused window only clears it,
// without starting a run. A tick while paused records nothing but arms the next one, so the run
// can go on after the pause; a tick while idle lets the chain end.
INSTANTIATE_TEST_SUITE_P(
    States, StateTable,
    ::testing::Values(StateCase{"idle_start", false, false, "start", true, false, 2, true},
                      StateCase{"idle_pause", false, false, "pause", false, true, 0, false},
                      StateCase{"idle_reset", false, false, "reset", false, false, -1, false},
                      StateCase{"idle_tick", false, false, "tick", false, false, 0, false},
                      StateCase{"idle_paused_start", false, true, "start", false, false, 0, false},
                      StateCase{"idle_paused_pause", false, true, "pause", false, false, 0, false},
                      StateCase{"idle_paused_reset", false, true, "reset", false, false, -1, false},
                      StateCase{"idle_paused_tick", false, true, "tick", false, true, 0, false},
                      StateCase{"running_start", true, false, "start", true, false, 0, false},
                      StateCase{"running_pause", true, false, "pause", true, true, 0, false},
                      StateCase{"running_reset", true, false, "reset", false, false, -1, false},
                      StateCase{"running_tick", true, false, "tick", true, false, 1, true},
                      StateCase{"paused_start", true, true, "start", true, false, 0, false},
                      StateCase{"paused_pause", true, true, "pause", true, false, 0, false},
                      StateCase{"paused_reset", true, true, "reset", false, false, -1, false},
                      StateCase{"paused_tick", true, true, "tick", true, true, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GuiTest, StartWithDefaultsRecordsRunningSumsOfDt) {
  click(button(gui, "Start"));
  ASSERT_TRUE(wait_until([&] { return series_of(gui).size() >= 5; }));
  // The pause keeps later ticks from adding samples while the series is read.
  click(button(gui, "Pauza"));
  const auto& t = series_of(gui).t_data();
  // Three additions of 0.05 give this value, not the double nearest 0.15, so the clock must be a
  // running sum and not a rounded time.
  EXPECT_EQ(regsim::format_number(t[3]), "0.15000000000000002");
  for (std::size_t i = 1; i < series_of(gui).size(); ++i) {
    EXPECT_EQ(t[i], t[i - 1] + 0.05);
    EXPECT_EQ(series_of(gui).y_data()[i], 0.0);
    EXPECT_EQ(series_of(gui).u_data()[i], series_of(gui).sp_data()[i]);  // open loop
  }
  // The series keeps whole zeros apart from real ones: the start time is a whole 0, while the
  // constant setpoint of the first tick is a real 0.0.
  EXPECT_TRUE(series_of(gui).is_whole_zero(0, regsim::Sample::T));
  EXPECT_FALSE(series_of(gui).is_whole_zero(1, regsim::Sample::SP));
}

// The series the window records must be exactly what the core computes for
// the same settings, tick by tick.
TEST_F(GuiTest, RecordedSeriesMatchesCoreBitForBit) {
  choose(list(gui, "Typ obiektu:"), "Oscylacyjny 1");
  type_into(field(gui, "Kp:"), "2.0");
  type_into(field(gui, "Ki:"), "1.0");
  type_into(field(gui, "Kd:"), "0.1");
  type_into(field(gui, "dt [s]:"), "0.002");
  // Carries the gains and the step of 0.002 into the loop. Without this click the loop would keep
  // its first gains and dt 0.05 while the clock ran on 0.002.
  click(button(gui, "Zastosuj regulator"));
  click(check(gui, "Włącz regulator"));
  choose(list(gui, "Typ SP:"), "Sinusoidalna");
  type_into(field(gui, "Częstotliwość:"), "2.0");
  click(button(gui, "Start"));
  ASSERT_TRUE(wait_until([&] { return series_of(gui).size() >= 30; }));
  click(button(gui, "Pauza"));

  regsim::ControlSystem loop(regsim::PIDController(2.0, 1.0, 0.1, -50.0, 50.0), {0.9, 1.0, 1.0, 1.0}, 0.002);
  // The time is summed in the same way as the window does it; i * 0.002 could differ in the last
  // bit and fail the comparison.
  double t = 0.0;
  for (std::size_t i = 1; i < series_of(gui).size(); ++i) {
    t += 0.002;
    const double sp = regsim::setpoint_at(regsim::SetpointKind::Sine, 0.0, 1.0, 2.0, t).value;
    // The loop remembers its state, so it must be stepped exactly once per sample and in order.
    // False as the last argument means the controller is on.
    const regsim::LoopOutput out = loop.step(sp, 0.0, false);
    // ASSERT stops at the first sample that differs, since the later ones would differ only as a
    // result of it.
    ASSERT_EQ(bits(series_of(gui).t_data()[i]), bits(t)) << i;
    ASSERT_EQ(bits(series_of(gui).sp_data()[i]), bits(sp)) << i;
    ASSERT_EQ(bits(series_of(gui).y_data()[i]), bits(out.y)) << i;
    ASSERT_EQ(bits(series_of(gui).u_data()[i]), bits(out.u)) << i;
    ASSERT_EQ(bits(series_of(gui).e_data()[i]), bits(out.e)) << i;
  }
}

TEST_F(GuiTest, SetpointTypeChangeMovesTimeOrigin) {
  slow_ticks();
  click(button(gui, "Start"));  // samples at 0 and 1000
  choose(list(gui, "Typ SP:"), "Sinusoidalna");
  // The origin is the time of the last recorded sample.
  EXPECT_EQ(sp_origin(gui), 1000.0);
  // A running simulation reads dt at the next tick, so no apply click is needed. At 0.1 Hz, 2.5 s
  // is a quarter of a period, hence the sine's peak of 1.0.
  type_into(field(gui, "dt [s]:"), "2.5");
  gui->driver()._step();  // t = 1002.5, tau = 2.5: sin(pi / 2)
  EXPECT_EQ(series_of(gui).sp_data().back(), 1.0);
  // Reset and Start leave the origin alone: tau is negative in the next run.
  click(button(gui, "Reset"));
  EXPECT_EQ(sp_origin(gui), 1000.0);
}

TEST_F(GuiTest, UnknownSetpointTypeRecordsWholeZeros) {
  slow_ticks();
  type_into(list(gui, "Typ SP:")->lineEdit(), "stała");
  // A base of 3.0 would show in the samples if "stała" were taken for "Stała"; the unknown type
  // gives 0 instead.
  type_into(field(gui, "Baza:"), "3.0");
  click(button(gui, "Start"));
  EXPECT_EQ(series_of(gui).sp_data()[1], 0.0);
  EXPECT_TRUE(series_of(gui).is_whole_zero(1, regsim::Sample::SP));
  EXPECT_TRUE(series_of(gui).is_whole_zero(1, regsim::Sample::U)) << "open loop passes the setpoint through";
  click(check(gui, "Włącz regulator"));
  // This tick is sample 2, after the start sample and the tick made by Start.
  gui->driver()._step();
  EXPECT_FALSE(series_of(gui).is_whole_zero(2, regsim::Sample::U)) << "a controller output is a real";
}

TEST_F(GuiTest, WindowTrimsToAtMost401Samples) {
  type_into(field(gui, "dt [s]:"), "0.05");
  click(button(gui, "Start"));
  tick_timer_of(gui).stop();
  std::size_t most = 0;
  // With the tick from Start this makes 1001 ticks, about 50 s of simulated time, so the 20 s
  // window has to drop samples for more than half of the loop.
  for (int i = 0; i < 1000; ++i) {
    gui->driver()._step();
    // Each _step arms the timer again, so it is stopped after every call and only the direct calls
    // add samples.
    tick_timer_of(gui).stop();
    most = std::max(most, series_of(gui).size());
  }
  EXPECT_LE(most, 401u);
  EXPECT_GE(series_of(gui).size(), 400u);
  EXPECT_LE(series_of(gui).t_data().back() - series_of(gui).t_data().front(), 20.0);
}

TEST_F(GuiTest, StartRightAfterResetKeepsOneChainOfTicks) {
  type_into(field(gui, "dt [s]:"), "0.1");
  click(button(gui, "Start"));
  // Reset has to cancel the tick that the first Start left pending; if it stayed, the second Start
  // would run beside it.
  click(button(gui, "Reset"));
  click(button(gui, "Start"));
  QElapsedTimer clock;
  clock.start();
  // Start has already recorded 2 samples, so one chain needs about 10 periods to reach 12, and the
  // limit is then 13. Two chains would get there in about 5 periods, where the limit is only 8.
  ASSERT_TRUE(wait_until([&] { return series_of(gui).size() >= 12; }));
  const double elapsed_periods = static_cast<double>(clock.elapsed()) / 100.0;
  // One chain records at most one sample per period (ticks can only come
  // late, give or take a millisecond); two chains would record about two.
  EXPECT_LE(static_cast<double>(series_of(gui).size()), 3.0 + elapsed_periods);
}

TEST_F(GuiTest, PlantWithoutDerivativeStopsRunAndSaysWhy) {
  type_into(field(gui, "a:    "), "0");
  type_into(field(gui, "b:    "), "0");
  click(button(gui, "Zastosuj regulator"));
  click(button(gui, "Start"));
  // The run is not ended by the failure: the flag stays set although no tick is pending, and Reset
  // is what clears it.
  EXPECT_TRUE(is_running(gui));
  EXPECT_FALSE(tick_timer_of(gui).isActive()) << "the chain of ticks ends";
  EXPECT_EQ(series_of(gui).size(), 1u) << "nothing but the start sample";
  EXPECT_TRUE(status().contains("a = 0 i b = 0")) << status().toStdString();
  // The failed tick must not leave a NaN in the series that the plot draws.
  for (const double y : series_of(gui).y_data()) EXPECT_FALSE(std::isnan(y));
  click(button(gui, "Reset"));
  EXPECT_FALSE(is_running(gui));
  EXPECT_TRUE(series_of(gui).empty());
}

// A negative window drops every sample; the run goes on and its clock
// continues from the last recorded time instead of stopping silently.
TEST_F(GuiTest, EmptySeriesWhileRunningKeepsChainAndClock) {
  slow_ticks();
  click(button(gui, "Start"));  // 0, 1000
  // With a length of -1 even the newest sample is too old, its age of 0 being more than -1.
  type_into(field(gui, "Okno [s]:"), "-1");
  gui->driver()._step();  // 2000, dropped at once
  EXPECT_TRUE(series_of(gui).empty());
  EXPECT_TRUE(tick_timer_of(gui).isActive());
  type_into(field(gui, "Okno [s]:"), "20.0");
  gui->driver()._step();
  ASSERT_EQ(series_of(gui).size(), 1u);
  // The clock went from 2000 to 3000 although the series was empty, so the time cannot come from
  // the last stored sample.
  EXPECT_EQ(series_of(gui).t_data()[0], 3000.0);
}

// An origin that is not a whole number of periods: a generator that ignored
// it would give another value.
TEST_F(GuiTest, SetpointUsesTimeOriginOfTypeChange) {
  type_into(field(gui, "dt [s]:"), "0.7");
  // Wide enough that no sample is dropped, so back() and the origin refer to the times listed
  // below.
  type_into(field(gui, "Okno [s]:"), "1e9");
  type_into(field(gui, "Częstotliwość:"), "0.1");
  click(button(gui, "Start"));
  tick_timer_of(gui).stop();
  gui->driver()._step();
  tick_timer_of(gui).stop();  // samples at 0, 0.7, 1.4
  choose(list(gui, "Typ SP:"), "Sinusoidalna");
  // Read from the series, not written as 1.4, because the summed steps may differ from the literal
  // in the last bit.
  const double origin = series_of(gui).t_data().back();
  ASSERT_EQ(sp_origin(gui), origin);
  gui->driver()._step();
  tick_timer_of(gui).stop();
  const double t = series_of(gui).t_data().back();
  // The tick is at t = 2.1 with the origin at 1.4, so the sine is taken at 0.7, about 0.43.
  const double expected = regsim::setpoint_at(regsim::SetpointKind::Sine, 0.0, 1.0, 0.1, t - origin).value;
  EXPECT_EQ(bits(series_of(gui).sp_data().back()), bits(expected));
  // Guards the test itself: without the origin the sine at 2.1 would be about 0.97. If the two
  // values were equal, the comparison above would prove nothing.
  ASSERT_NE(regsim::setpoint_at(regsim::SetpointKind::Sine, 0.0, 1.0, 0.1, t).value, expected);
}

// Open loop, setpoint 0, plant at rest: the plant output stays exactly 0, so
// every recorded y is the disturbance itself.
TEST_F(GuiTest, DisturbanceTakesBothSigns) {
  slow_ticks();
  type_into(field(gui, "Amplituda zakłócenia:"), "0.5");
  click(check(gui, "Dodaj zakłócenie"));
  click(button(gui, "Start"));
  // Both start at 0, so a disturbance drawn only from 0 to 0.5 would leave lowest at 0 and fail
  // the check for a negative value.
  double lowest = 0.0, highest = 0.0;
  for (int i = 0; i < 200; ++i) {
    gui->driver()._step();
    const double d = series_of(gui).y_data().back();
    EXPECT_LE(std::abs(d), 0.5);
    lowest = std::min(lowest, d);
    highest = std::max(highest, d);
  }
  tick_timer_of(gui).stop();
  // The limits lie a tenth of the amplitude away from zero, so a tiny value of either sign is not
  // enough.
  EXPECT_LT(lowest, -0.05);
  EXPECT_GT(highest, 0.05);
}

}  // namespace
