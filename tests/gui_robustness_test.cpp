// Every numeric field given text that is not a number, then every action
// that reads it: the field's default is used, nothing crashes, and the
// window keeps answering.
#include <QCheckBox>
#include <cmath>

#include "gui_fixture.h"
#include "sim/setpoint.h"

namespace {

// Enters unreadable text into one numeric field of the window, works the controls that read it and
// checks that the loop or the recorded series shows the field's default. Each row pairs a field,
// found by its accessible name, with a check function, and BadFieldText crosses the 17 rows with
// ten texts, giving 170 tests. The test enters the text first, then the check does its own clicks
// and ticks, and a Reset at the end shows that the window still answers. The checks rely on the
// other fields keeping their start values.
struct FieldCase {
  // Serves only the test's name and printout; the widget is looked up by label, so Ti here can
  // stand beside the label "Ki:".
  const char* name;
  const char* label;  // the field's accessible name
  // Runs the actions that read the field and checks they used its default.
  std::function<void(GuiTest&, ControlSystemGUI&)> act_and_check;
};

void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }

void check_plant_default(GuiTest&, ControlSystemGUI& g) {
  GuiTest::click(button(&g, "Zastosuj regulator"));
  // Applying the controller takes over the four plant fields as well; params holds them in the
  // order a, b, c, k.
  EXPECT_EQ(loop_of(&g).params, (regsim::PlantParams{0.0, 1.0, 1.0, 1.0}));
  testing::internal::CaptureStdout();
  GuiTest::click(button(&g, "Zastosuj parametry"));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(loop_of(&g).params, (regsim::PlantParams{0.0, 1.0, 1.0, 1.0}));
  EXPECT_NE(out.find("Błąd Nie udało się ustawić parametrów modelu"), std::string::npos) << out;
}

void check_pid_default(GuiTest&, ControlSystemGUI& g) {
  GuiTest::click(button(&g, "Zastosuj regulator"));
  const auto& pid = std::get<regsim::PIDController>(loop_of(&g).controller);
  EXPECT_EQ(pid.kp, 1.0);
  EXPECT_EQ(pid.ki, 0.0);
  EXPECT_EQ(pid.kd, 0.0);
  EXPECT_EQ(pid.u_min, -50.0);
  EXPECT_EQ(pid.u_max, 50.0);
}

void check_two_position_default(GuiTest&, ControlSystemGUI& g) {
  GuiTest::type_into(list(&g, "Typ:")->lineEdit(), "Dwupozycyjny");
  GuiTest::click(button(&g, "Zastosuj regulator"));
  const auto& two = std::get<regsim::TwoPositionController>(loop_of(&g).controller);
  EXPECT_EQ(two.x_min, 0.1);
  EXPECT_EQ(two.x_max, 0.1);
}

// A few ticks called directly, so the test does not wait for the timer.
void run_ticks(ControlSystemGUI& g, int n) {
  GuiTest::click(button(&g, "Start"));
  // Start itself records two samples, the start sample and a first tick, so n more steps give n +
  // 2: run_ticks(g, 3) leaves five.
  for (int i = 0; i < n; ++i) g.driver()._step();
  tick_timer_of(&g).stop();
}

void check_setpoint_default(GuiTest&, ControlSystemGUI& g) {
  GuiTest::choose(list(&g, "Typ SP:"), "Sinusoidalna");
  run_ticks(g, 5);
  for (std::size_t i = 1; i < series_of(&g).size(); ++i) {
    EXPECT_EQ(series_of(&g).sp_data()[i], regsim::setpoint_at(regsim::SetpointKind::Sine, 0.0, 1.0, 0.1, series_of(&g).t_data()[i]).value);
  }
}

void check_dt_default(GuiTest&, ControlSystemGUI& g) {
  run_ticks(g, 3);
  EXPECT_EQ(series_of(&g).t_data()[1], 0.05);
  GuiTest::click(button(&g, "Zastosuj regulator"));
  EXPECT_EQ(loop_of(&g).dt, 0.05);
}

void check_window_default(GuiTest&, ControlSystemGUI& g) {
  // 452 samples at 0.05 s span 22.55 s, more than the default 20 s, so the oldest are dropped. 20
  // / 0.05 + 1 = 401 samples fit, or 400 when rounding in the summed times pushes the span just
  // over 20.
  run_ticks(g, 450);
  EXPECT_LE(series_of(&g).size(), 401u);
  EXPECT_GE(series_of(&g).size(), 400u);
}

void check_noise_default(GuiTest&, ControlSystemGUI& g) {
  GuiTest::click(check(&g, "Dodaj zakłócenie"));
  run_ticks(g, 30);
  // A loop without disturbance, stepped once per recorded sample from index 1, gives the y to
  // subtract. The last argument true means open loop, as in the window, where the controller is
  // off.
  regsim::ControlSystem plant(regsim::PIDController(1, 0, 0, -50, 50), {0.0, 1.0, 1.0, 1.0}, 0.05);
  for (std::size_t i = 1; i < series_of(&g).size(); ++i) {
    const double clean = plant.step(0.0, 0.0, true).y;
    EXPECT_LE(std::abs(series_of(&g).y_data()[i] - clean), 0.05) << i;
  }
}

class BadFieldText : public GuiTest, public ::testing::WithParamInterface<std::tuple<FieldCase, const char*>> {};

TEST_P(BadFieldText, DefaultIsUsedAndWindowResponds) {
  const auto& [c, text] = GetParam();
  QLineEdit* edit = field(gui, c.label);
  // Built in two steps: GCC 12 takes the one-line conditional for a copy
  // past the end of a short string (-Warray-bounds).
  std::string bad = text;
  // The row holds only the word "long", so the test's name stays short; the real text is built
  // here.
  if (bad == "long") bad = std::string(100000, '9') + "x";
  // Long text is set in one go instead of key by key. setText cuts it at maxLength, so the final x
  // may be lost, but that many nines still overflow a double.
  if (bad.size() > 100) {
    edit->setText(QString::fromStdString(bad));
  } else {
    type_into(edit, QString::fromStdString(bad));
  }
  ASSERT_EQ(edit->text().toStdString(), bad.substr(0, static_cast<std::size_t>(edit->maxLength())));
  c.act_and_check(*this, *gui);
  // Still answers: a Reset goes through and leaves an idle window.
  click(button(gui, "Reset"));
  EXPECT_FALSE(is_running(gui));
  EXPECT_TRUE(series_of(gui).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Fields, BadFieldText,
    ::testing::Combine(
        ::testing::Values(FieldCase{"a", "a:    ", check_plant_default},
                          FieldCase{"b", "b:    ", check_plant_default},
                          FieldCase{"c", "c:    ", check_plant_default},
                          FieldCase{"k", "k:    ", check_plant_default},
                          FieldCase{"kp", "Kp:", check_pid_default},
                          FieldCase{"Ti", "Ki:", check_pid_default},
                          FieldCase{"Td", "Kd:", check_pid_default},
                          FieldCase{"u_min", "u_min:", check_pid_default},
                          FieldCase{"u_max", "u_max:", check_pid_default},
                          FieldCase{"x_min", "x_min:", check_two_position_default},
                          FieldCase{"x_max", "x_max:", check_two_position_default},
                          FieldCase{"sp_base", "Baza:", check_setpoint_default},
                          FieldCase{"sp_amp", "Amplituda:", check_setpoint_default},
                          FieldCase{"sp_freq", "Częstotliwość:", check_setpoint_default},
                          FieldCase{"dt", "dt [s]:", check_dt_default},
                          FieldCase{"window_length", "Okno [s]:", check_window_default},
                          FieldCase{"noise_amp", "Amplituda zakłócenia:", check_noise_default}),
        ::testing::Values("", "   ", "0,5,0", "abc", "1e400", "-1e400", "inf", "nan", "0x10", "long")),
    [](const auto& info) {
      // Test names may hold only letters, digits and underscores, and must be unique. The index
      // keeps them apart whatever the replacement does: "0,5,0" in field a becomes a_2_0_5_0.
      std::string text = std::get<1>(info.param);
      for (char& ch : text) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return std::string(std::get<0>(info.param).name) + "_" + std::to_string(info.index) + "_" + text;
    });

}  // namespace
