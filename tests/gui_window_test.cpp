// The window driven through its real widgets: fields, lists, buttons, ticks.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QTemporaryDir>
#include <bit>
#include <cmath>

#include "gui_fixture.h"
#include "model_presets.h"
#include "number_text.h"
#include "setpoint.h"

namespace {

std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

TEST_F(GuiTest, StartUpState) {
  testing::internal::CaptureStdout();
  QMainWindow other;
  ControlSystemGUI fresh(&other);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "building the window applies no plant parameters";

  EXPECT_TRUE(gui->pid_group->isVisible());
  EXPECT_FALSE(gui->two_position_group->isVisible());
  EXPECT_FALSE(gui->controller_switch->isChecked());
  EXPECT_FALSE(gui->enable_noise->isChecked());
  EXPECT_TRUE(gui->show_y->isChecked());
  EXPECT_TRUE(gui->show_sp->isChecked());
  EXPECT_FALSE(gui->show_u->isChecked());
  EXPECT_FALSE(gui->show_e->isChecked());
  EXPECT_EQ(gui->model_type->currentIndex(), -1);
  EXPECT_EQ(gui->model_type->placeholderText(), "Wybierz model");
  EXPECT_EQ(gui->ctrl_type->currentText(), "PID");
  EXPECT_EQ(gui->sp_type->currentText(), "Stała");
  EXPECT_FALSE(gui->running);
  EXPECT_FALSE(gui->paused);
  EXPECT_TRUE(gui->run().series().empty());
  EXPECT_TRUE(gui->time_readout->isReadOnly());
  EXPECT_TRUE(gui->value_readout->isReadOnly());

  const std::vector<std::pair<ParamField*, QString>> texts{
      {&gui->a, "0.0"},     {&gui->b, "1.0"},       {&gui->c, "1.0"},       {&gui->k, "1.0"},
      {&gui->kp, "1.0"},    {&gui->Ti, "0.0"},      {&gui->Td, "0.0"},      {&gui->u_min, "-50.0"},
      {&gui->u_max, "50.0"}, {&gui->x_min, "0.1"},  {&gui->x_max, "0.1"},   {&gui->sp_base, "0.0"},
      {&gui->sp_amp, "1.0"}, {&gui->sp_freq, "0.1"}, {&gui->dt, "0.05"},    {&gui->window_length, "20.0"},
      {&gui->noise_amp, "0.05"}};
  for (const auto& [field, text] : texts) EXPECT_EQ(field->edit->text(), text) << field->label.toStdString();

  // The first loop: PID (1, 0, 0, -50, 50) on (0, 1, 1, 1) with dt 0.05.
  const auto& pid = std::get<regsim::PIDController>(gui->run().loop().controller);
  EXPECT_EQ(pid.kp, 1.0);
  EXPECT_EQ(pid.u_min, -50.0);
  EXPECT_EQ(gui->run().loop().params, (regsim::PlantParams{0.0, 1.0, 1.0, 1.0}));
  EXPECT_EQ(gui->run().loop().dt, 0.05);
}

TEST_F(GuiTest, WidgetsCarryTheirLabelsAsAccessibleNames) {
  QStringList names;
  for (QWidget* w : gui->findChildren<QWidget*>()) {
    if (qobject_cast<QLineEdit*>(w) && qobject_cast<QComboBox*>(w->parent())) continue;  // a list's own editor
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
    if (label->buddy()) {
      EXPECT_EQ(label->buddy()->accessibleName(), label->text());
    }
  }
}

TEST_F(GuiTest, EquationPictureOrItsReplacementText) {
  // The picture is looked up relative to the working directory.
  const QString here = QDir::currentPath();
  QTemporaryDir empty;
  ASSERT_TRUE(QDir::setCurrent(empty.path()));
  QMainWindow other;
  ControlSystemGUI without(&other);
  EXPECT_EQ(without.equation_picture->text(), "(Brak obrazu równania)");

  ASSERT_TRUE(QDir::setCurrent(REGSIM_SOURCE_DIR));
  QMainWindow root2;
  ControlSystemGUI with(&root2);
  QDir::setCurrent(here);
  ASSERT_FALSE(with.equation_picture->pixmap().isNull());
  EXPECT_EQ(with.equation_picture->pixmap().size(), QSize(230, 50));
}

// One row per wiring of a widget to its action.
struct WiringCase {
  const char* name;
  std::function<void(GuiTest&, ControlSystemGUI&)> act;
  std::function<void(GuiTest&, ControlSystemGUI&)> check;
};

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
                     GuiTest::type_into(g.ctrl_type->lineEdit(), "Dwupozycyjny");
                     GuiTest::type_into(g.x_min, "0.2");
                     GuiTest::click(g.apply_controller_button);
                   },
                   [](GuiTest&, ControlSystemGUI& g) {
                     ASSERT_TRUE(std::holds_alternative<regsim::TwoPositionController>(g.run().loop().controller));
                     EXPECT_EQ(std::get<regsim::TwoPositionController>(g.run().loop().controller).x_min, 0.2);
                     // Typing alone shows the previous group.
                     EXPECT_TRUE(g.pid_group->isVisible());
                     EXPECT_EQ(g.ctrl_type->count(), 2);
                   }},
        WiringCase{"controller_type_selection",
                   [](GuiTest&, ControlSystemGUI& g) { GuiTest::choose(g.ctrl_type, "Dwupozycyjny"); },
                   [](GuiTest&, ControlSystemGUI& g) {
                     EXPECT_TRUE(g.two_position_group->isVisible());
                     EXPECT_FALSE(g.pid_group->isVisible());
                     // Only "Zastosuj regulator" changes the controller.
                     EXPECT_TRUE(std::holds_alternative<regsim::PIDController>(g.run().loop().controller));
                   }},
        WiringCase{"typed_type_and_enter_add_nothing",
                   [](GuiTest&, ControlSystemGUI& g) {
                     GuiTest::type_into(g.ctrl_type->lineEdit(), "Dwupozycyjny");
                     QTest::keyClick(g.ctrl_type->lineEdit(), Qt::Key_Return);
                     GuiTest::type_into(g.sp_type->lineEdit(), "Inny");
                     QTest::keyClick(g.sp_type->lineEdit(), Qt::Key_Return);
                   },
                   [](GuiTest&, ControlSystemGUI& g) {
                     EXPECT_EQ(g.ctrl_type->count(), 2);
                     EXPECT_EQ(g.sp_type->count(), 3);
                     EXPECT_TRUE(g.pid_group->isVisible());
                   }},
        WiringCase{"model_menu_choice",
                   [](GuiTest&, ControlSystemGUI& g) { GuiTest::choose(g.model_type, "Inercyjny 2"); },
                   [](GuiTest&, ControlSystemGUI& g) {
                     EXPECT_EQ(g.run().loop().params, (regsim::PlantParams{0.0, 1.5, 1.5, 0.9}));
                   }},
        WiringCase{"apply_parameters_button",
                   [](GuiTest&, ControlSystemGUI& g) {
                     GuiTest::type_into(g.c, "3.5");
                     GuiTest::click(g.apply_params_button);
                   },
                   [](GuiTest&, ControlSystemGUI& g) {
                     EXPECT_EQ(g.run().loop().params, (regsim::PlantParams{0.0, 1.0, 3.5, 1.0}));
                   }},
        WiringCase{"setpoint_type_choice_and_edit",
                   [](GuiTest&, ControlSystemGUI& g) {
                     series_of(g).push({12.3, 0, 0, 0, 0});
                     GuiTest::choose(g.sp_type, "Stała");  // the item already shown
                   },
                   [](GuiTest&, ControlSystemGUI& g) {
                     EXPECT_EQ(g.run().sp_time_offset(), 12.3);
                     series_of(g).push({15.0, 0, 0, 0, 0});
                     QTest::keyClick(g.sp_type->lineEdit(), Qt::Key_A);
                     EXPECT_EQ(g.run().sp_time_offset(), 15.0);
                   }},
        WiringCase{"start_pause_reset_buttons",
                   [](GuiTest&, ControlSystemGUI& g) {
                     GuiTest::type_into(g.dt, "1000");  // the next tick stays far away
                     GuiTest::type_into(g.window_length, "1e9");
                     GuiTest::click(g.start_button);
                     GuiTest::click(g.pause_button);
                   },
                   [](GuiTest&, ControlSystemGUI& g) {
                     EXPECT_TRUE(g.running);
                     EXPECT_TRUE(g.paused);
                     EXPECT_EQ(g.run().series().size(), 2u);
                     GuiTest::click(g.reset_button);
                     EXPECT_FALSE(g.running);
                     EXPECT_TRUE(g.run().series().empty());
                   }},
        WiringCase{"file_buttons_ask_for_paths",
                   [](GuiTest&, ControlSystemGUI& g) {
                     series_of(g).push({0.0, 0, 0, 0, 0});
                     GuiTest::click(g.save_button);
                     GuiTest::click(g.load_button);
                   },
                   [](GuiTest& t, ControlSystemGUI&) {
                     EXPECT_EQ(t.save_dialogs, 1);
                     EXPECT_EQ(t.open_dialogs, 1);
                   }},
        WiringCase{"close_button", [](GuiTest&, ControlSystemGUI& g) { GuiTest::click(g.close_button); },
                   [](GuiTest& t, ControlSystemGUI&) { EXPECT_FALSE(t.root->isVisible()); }},
        WiringCase{"plot_switch", [](GuiTest&, ControlSystemGUI& g) { GuiTest::click(g.show_u); },
                   [](GuiTest&, ControlSystemGUI& g) {
                     EXPECT_EQ(g.plot->plotLayout()->elementCount(), 2);
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GuiTest, EachPresetFillsFieldsReachesLoopAndReports) {
  for (const auto& preset : regsim::model_presets) {
    const QString name = QString::fromUtf8(preset.name.data(), static_cast<qsizetype>(preset.name.size()));
    SCOPED_TRACE(name.toStdString());
    testing::internal::CaptureStdout();
    choose(gui->model_type, name);
    const std::string out = testing::internal::GetCapturedStdout();
    const auto [pa, pb, pc, pk] = preset.params;
    EXPECT_EQ(out, "Sukces Ustawiono model: a=" + regsim::format_number(pa) + ", b=" + regsim::format_number(pb) +
                       ", c=" + regsim::format_number(pc) + ", k=" + regsim::format_number(pk) + "\n");
    EXPECT_EQ(gui->a.edit->text().toStdString(), regsim::format_number(pa));
    EXPECT_EQ(gui->k.edit->text().toStdString(), regsim::format_number(pk));
    EXPECT_EQ(gui->run().loop().params, preset.params);
  }
}

TEST_F(GuiTest, PresetMessagesByteForByte) {
  testing::internal::CaptureStdout();
  choose(gui->model_type, "Oscylacyjny 1");
  choose(gui->model_type, "Oscylacyjny 1");  // the item already shown fires again
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Sukces Ustawiono model: a=0.9, b=1.0, c=1.0, k=1.0\n"
            "Sukces Ustawiono model: a=0.9, b=1.0, c=1.0, k=1.0\n");

  // With a preset selected, "Zastosuj parametry" restores it over edits.
  type_into(gui->a, "0.5");
  testing::internal::CaptureStdout();
  click(gui->apply_params_button);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(gui->a.edit->text(), "0.9");
  EXPECT_EQ(gui->run().loop().params[0], 0.9);
}

TEST_F(GuiTest, PresetKeepsPlantStateRunning) {
  loop_of(*gui).state = {0.7, 0.2};
  testing::internal::CaptureStdout();
  choose(gui->model_type, "Całkujący 1");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Sukces Ustawiono model: a=0.0, b=1.0, c=0.0, k=1.0\n");
  EXPECT_EQ(gui->run().loop().state, (regsim::PlantState{0.7, 0.2}));
}

TEST_F(GuiTest, UnreadableParameterGivesThreeMessagesInOrder) {
  type_into(gui->b, "abc");
  testing::internal::CaptureStdout();
  click(gui->apply_params_button);
  const QString out = QString::fromStdString(testing::internal::GetCapturedStdout());
  const QStringList lines = out.split('\n');
  ASSERT_EQ(lines.size(), 3) << out.toStdString();  // two lines and the final newline
  EXPECT_EQ(lines[0], "Model Model nie z listy");
  EXPECT_TRUE(lines[1].startsWith("Błąd Nie udało się ustawić parametrów modelu: ")) << lines[1].toStdString();
  EXPECT_TRUE(lines[1].contains("abc"));
  EXPECT_EQ(gui->run().loop().params[1], 1.0) << "the default of b is applied";
}

struct FallbackCase {
  const char* name;
  ParamField ControlSystemGUI::*field;
  const char* text;
};

void PrintTo(const FallbackCase& c, std::ostream* os) { *os << c.name; }

class Fallback : public GuiTest, public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(Fallback, UnreadableFieldYieldsDefaultAtApply) {
  type_into(gui->*(GetParam().field), GetParam().text);
  click(gui->apply_controller_button);
  const auto& pid = std::get<regsim::PIDController>(gui->run().loop().controller);
  EXPECT_EQ(pid.u_min, -50.0);
  EXPECT_EQ(pid.u_max, 50.0);
  EXPECT_EQ(gui->run().loop().dt, 0.05);
  EXPECT_EQ(gui->run().loop().params, (regsim::PlantParams{0.0, 1.0, 1.0, 1.0}));
}

INSTANTIATE_TEST_SUITE_P(Fields, Fallback,
                         ::testing::Values(FallbackCase{"u_min_comma_and_point", &ControlSystemGUI::u_min, "-3.5,0"},
                                           FallbackCase{"u_min_letters", &ControlSystemGUI::u_min, "minus"},
                                           FallbackCase{"dt_empty", &ControlSystemGUI::dt, ""},
                                           FallbackCase{"dt_inf", &ControlSystemGUI::dt, "inf"},
                                           FallbackCase{"b_overflow", &ControlSystemGUI::b, "1e400"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GuiTest, LowerCasePidBuildsTwoPositionController) {
  type_into(gui->ctrl_type->lineEdit(), "pid");
  click(gui->apply_controller_button);
  EXPECT_TRUE(std::holds_alternative<regsim::TwoPositionController>(gui->run().loop().controller));
}

TEST_F(GuiTest, UnreadableNoiseAmplitudeFallsBackToDefault) {
  slow_ticks();
  type_into(gui->noise_amp, "szum");
  click(gui->enable_noise);
  click(gui->start_button);
  // Open loop, setpoint 0, plant at rest: y is the plant output plus the
  // disturbance, so it shows the drawn amplitude.
  regsim::ControlSystem reference(regsim::PIDController(1, 0, 0, -50, 50), {0.0, 1.0, 1.0, 1.0}, 0.05);
  const double plant = reference.step(0.0, 0.0, true).y;
  ASSERT_EQ(gui->run().series().size(), 2u);
  const double disturbance = gui->run().series().y_data()[1] - plant;
  EXPECT_LE(std::abs(disturbance), 0.05);
  EXPECT_NE(disturbance, 0.0);
}

TEST_F(GuiTest, NegativeNoiseAmplitudeDrawsBetweenBounds) {
  slow_ticks();
  type_into(gui->noise_amp, "-2.0");
  click(gui->enable_noise);
  click(gui->start_button);
  for (int i = 0; i < 200; ++i) gui->_step();
  double widest = 0.0;
  for (std::size_t i = 1; i < gui->run().series().size(); ++i) {
    EXPECT_LE(std::abs(gui->run().series().y_data()[i] - gui->run().loop().state[0]), 2.0 + 1e-9);
    widest = std::max(widest, std::abs(gui->run().series().e_data()[i] + gui->run().series().y_data()[i]));
  }
  EXPECT_GT(std::abs(gui->run().series().y_data().back()), 0.0);
}

// Start / Pauza / Reset / tick from every state.
struct StateCase {
  const char* name;
  bool running, paused;
  const char* action;  // "start", "pause", "reset", "tick"
  bool running_after, paused_after;
  int samples_added;   // -1: series emptied
  bool chain_armed;    // a tick pending after the action
};

void PrintTo(const StateCase& c, std::ostream* os) { *os << c.name; }

class StateTable : public GuiTest, public ::testing::WithParamInterface<StateCase> {};

TEST_P(StateTable, Transition) {
  const StateCase& c = GetParam();
  slow_ticks();
  series_of(*gui).push({0.0, 0, 0, 0, 0});
  gui->running = c.running;
  gui->paused = c.paused;
  const std::size_t before = gui->run().series().size();
  const std::string action = c.action;
  if (action == "start") click(gui->start_button);
  if (action == "pause") click(gui->pause_button);
  if (action == "reset") click(gui->reset_button);
  if (action == "tick") gui->_step();
  EXPECT_EQ(gui->running, c.running_after);
  EXPECT_EQ(gui->paused, c.paused_after);
  if (c.samples_added < 0) {
    EXPECT_TRUE(gui->run().series().empty());
  } else if (action == "start" && c.samples_added == 2) {
    // A new run: the start sample and the first tick.
    ASSERT_EQ(gui->run().series().size(), 2u);
    EXPECT_EQ(gui->run().series().t_data()[0], 0.0);
    EXPECT_EQ(gui->run().series().t_data()[1], 0.05 * 0 + 1000.0);
  } else {
    EXPECT_EQ(gui->run().series().size(), before + static_cast<std::size_t>(c.samples_added));
  }
  EXPECT_EQ(gui->tick_timer.isActive(), c.chain_armed);
}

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
  click(gui->start_button);
  ASSERT_TRUE(wait_until([&] { return gui->run().series().size() >= 5; }));
  click(gui->pause_button);
  const auto& t = gui->run().series().t_data();
  EXPECT_EQ(regsim::format_number(t[3]), "0.15000000000000002");
  for (std::size_t i = 1; i < gui->run().series().size(); ++i) {
    EXPECT_EQ(t[i], t[i - 1] + 0.05);
    EXPECT_EQ(gui->run().series().y_data()[i], 0.0);
    EXPECT_EQ(gui->run().series().u_data()[i], gui->run().series().sp_data()[i]);  // open loop
  }
  EXPECT_TRUE(gui->run().series().is_whole_zero(0, regsim::Sample::T));
  EXPECT_FALSE(gui->run().series().is_whole_zero(1, regsim::Sample::SP));
}

// The series the window records must be exactly what the core computes for
// the same settings, tick by tick.
TEST_F(GuiTest, RecordedSeriesMatchesCoreBitForBit) {
  choose(gui->model_type, "Oscylacyjny 1");
  type_into(gui->kp, "2.0");
  type_into(gui->Ti, "1.0");
  type_into(gui->Td, "0.1");
  type_into(gui->dt, "0.002");
  click(gui->apply_controller_button);
  click(gui->controller_switch);
  choose(gui->sp_type, "Sinusoidalna");
  type_into(gui->sp_freq, "2.0");
  click(gui->start_button);
  ASSERT_TRUE(wait_until([&] { return gui->run().series().size() >= 30; }));
  click(gui->pause_button);

  regsim::ControlSystem loop(regsim::PIDController(2.0, 1.0, 0.1, -50.0, 50.0), {0.9, 1.0, 1.0, 1.0}, 0.002);
  double t = 0.0;
  for (std::size_t i = 1; i < gui->run().series().size(); ++i) {
    t += 0.002;
    const double sp = regsim::setpoint_at(regsim::SetpointKind::Sine, 0.0, 1.0, 2.0, t).value;
    const regsim::LoopOutput out = loop.step(sp, 0.0, false);
    ASSERT_EQ(bits(gui->run().series().t_data()[i]), bits(t)) << i;
    ASSERT_EQ(bits(gui->run().series().sp_data()[i]), bits(sp)) << i;
    ASSERT_EQ(bits(gui->run().series().y_data()[i]), bits(out.y)) << i;
    ASSERT_EQ(bits(gui->run().series().u_data()[i]), bits(out.u)) << i;
    ASSERT_EQ(bits(gui->run().series().e_data()[i]), bits(out.e)) << i;
  }
}

TEST_F(GuiTest, SetpointTypeChangeMovesTimeOrigin) {
  slow_ticks();
  click(gui->start_button);  // samples at 0 and 1000
  choose(gui->sp_type, "Sinusoidalna");
  EXPECT_EQ(gui->run().sp_time_offset(), 1000.0);
  type_into(gui->dt, "2.5");
  gui->_step();  // t = 1002.5, tau = 2.5: sin(pi / 2)
  EXPECT_EQ(gui->run().series().sp_data().back(), 1.0);
  // Reset and Start leave the origin alone: tau is negative in the next run.
  click(gui->reset_button);
  EXPECT_EQ(gui->run().sp_time_offset(), 1000.0);
}

TEST_F(GuiTest, UnknownSetpointTypeRecordsWholeZeros) {
  slow_ticks();
  type_into(gui->sp_type->lineEdit(), "stała");
  type_into(gui->sp_base, "3.0");
  click(gui->start_button);
  EXPECT_EQ(gui->run().series().sp_data()[1], 0.0);
  EXPECT_TRUE(gui->run().series().is_whole_zero(1, regsim::Sample::SP));
  EXPECT_TRUE(gui->run().series().is_whole_zero(1, regsim::Sample::U)) << "open loop passes the setpoint through";
  click(gui->controller_switch);
  gui->_step();
  EXPECT_FALSE(gui->run().series().is_whole_zero(2, regsim::Sample::U)) << "a controller output is a real";
}

TEST_F(GuiTest, WindowTrimsToAtMost401Samples) {
  type_into(gui->dt, "0.05");
  click(gui->start_button);
  gui->tick_timer.stop();
  std::size_t most = 0;
  for (int i = 0; i < 1000; ++i) {
    gui->_step();
    gui->tick_timer.stop();
    most = std::max(most, gui->run().series().size());
  }
  EXPECT_LE(most, 401u);
  EXPECT_GE(gui->run().series().size(), 400u);
  EXPECT_LE(gui->run().series().t_data().back() - gui->run().series().t_data().front(), 20.0);
}

TEST_F(GuiTest, StartRightAfterResetKeepsOneChainOfTicks) {
  type_into(gui->dt, "0.1");
  click(gui->start_button);
  click(gui->reset_button);
  click(gui->start_button);
  QElapsedTimer clock;
  clock.start();
  ASSERT_TRUE(wait_until([&] { return gui->run().series().size() >= 12; }));
  const double elapsed_periods = static_cast<double>(clock.elapsed()) / 100.0;
  // One chain records at most one sample per period (ticks can only come
  // late, give or take a millisecond); two chains would record about two.
  EXPECT_LE(static_cast<double>(gui->run().series().size()), 3.0 + elapsed_periods);
}

TEST_F(GuiTest, PlantWithoutDerivativeStopsRunAndSaysWhy) {
  type_into(gui->a, "0");
  type_into(gui->b, "0");
  click(gui->apply_controller_button);
  click(gui->start_button);
  EXPECT_TRUE(gui->running);
  EXPECT_FALSE(gui->tick_timer.isActive()) << "the chain of ticks ends";
  EXPECT_EQ(gui->run().series().size(), 1u) << "nothing but the start sample";
  EXPECT_TRUE(status().contains("a = 0 i b = 0")) << status().toStdString();
  for (const double y : gui->run().series().y_data()) EXPECT_FALSE(std::isnan(y));
  click(gui->reset_button);
  EXPECT_FALSE(gui->running);
  EXPECT_TRUE(gui->run().series().empty());
}

// A negative window drops every sample; the run goes on and its clock
// continues from the last recorded time instead of stopping silently.
TEST_F(GuiTest, EmptySeriesWhileRunningKeepsChainAndClock) {
  slow_ticks();
  click(gui->start_button);  // 0, 1000
  type_into(gui->window_length, "-1");
  gui->_step();  // 2000, dropped at once
  EXPECT_TRUE(gui->run().series().empty());
  EXPECT_TRUE(gui->tick_timer.isActive());
  type_into(gui->window_length, "20.0");
  gui->_step();
  ASSERT_EQ(gui->run().series().size(), 1u);
  EXPECT_EQ(gui->run().series().t_data()[0], 3000.0);
}

// An origin that is not a whole number of periods: a generator that ignored
// it would give another value.
TEST_F(GuiTest, SetpointUsesTimeOriginOfTypeChange) {
  type_into(gui->dt, "0.7");
  type_into(gui->window_length, "1e9");
  type_into(gui->sp_freq, "0.1");
  click(gui->start_button);
  gui->tick_timer.stop();
  gui->_step();
  gui->tick_timer.stop();  // samples at 0, 0.7, 1.4
  choose(gui->sp_type, "Sinusoidalna");
  const double origin = gui->run().series().t_data().back();
  ASSERT_EQ(gui->run().sp_time_offset(), origin);
  gui->_step();
  gui->tick_timer.stop();
  const double t = gui->run().series().t_data().back();
  const double expected = regsim::setpoint_at(regsim::SetpointKind::Sine, 0.0, 1.0, 0.1, t - origin).value;
  EXPECT_EQ(bits(gui->run().series().sp_data().back()), bits(expected));
  ASSERT_NE(regsim::setpoint_at(regsim::SetpointKind::Sine, 0.0, 1.0, 0.1, t).value, expected);
}

// Open loop, setpoint 0, plant at rest: the plant output stays exactly 0, so
// every recorded y is the disturbance itself.
TEST_F(GuiTest, DisturbanceTakesBothSigns) {
  slow_ticks();
  type_into(gui->noise_amp, "0.5");
  click(gui->enable_noise);
  click(gui->start_button);
  double lowest = 0.0, highest = 0.0;
  for (int i = 0; i < 200; ++i) {
    gui->_step();
    const double d = gui->run().series().y_data().back();
    EXPECT_LE(std::abs(d), 0.5);
    lowest = std::min(lowest, d);
    highest = std::max(highest, d);
  }
  gui->tick_timer.stop();
  EXPECT_LT(lowest, -0.05);
  EXPECT_GT(highest, 0.05);
}

}  // namespace
