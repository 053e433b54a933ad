// Every numeric field given text that is not a number, then every action
// that reads it: the field's default is used, nothing crashes, and the
// window keeps answering.
#include <QCheckBox>
#include <cmath>

#include "gui_fixture.h"
#include "setpoint.h"

namespace {

struct FieldCase {
  const char* name;
  ParamField ControlSystemGUI::*field;
  // Runs the actions that read the field and checks they used its default.
  std::function<void(GuiTest&, ControlSystemGUI&)> act_and_check;
};

void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }

void check_plant_default(GuiTest&, ControlSystemGUI& g) {
  GuiTest::click(g.apply_controller_button);
  EXPECT_EQ(g.run().loop().params, (regsim::PlantParams{0.0, 1.0, 1.0, 1.0}));
  testing::internal::CaptureStdout();
  GuiTest::click(g.apply_params_button);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(g.run().loop().params, (regsim::PlantParams{0.0, 1.0, 1.0, 1.0}));
  EXPECT_NE(out.find("Błąd Nie udało się ustawić parametrów modelu"), std::string::npos) << out;
}

void check_pid_default(GuiTest&, ControlSystemGUI& g) {
  GuiTest::click(g.apply_controller_button);
  const auto& pid = std::get<regsim::PIDController>(g.run().loop().controller);
  EXPECT_EQ(pid.kp, 1.0);
  EXPECT_EQ(pid.ki, 0.0);
  EXPECT_EQ(pid.kd, 0.0);
  EXPECT_EQ(pid.u_min, -50.0);
  EXPECT_EQ(pid.u_max, 50.0);
}

void check_two_position_default(GuiTest&, ControlSystemGUI& g) {
  GuiTest::type_into(g.ctrl_type->lineEdit(), "Dwupozycyjny");
  GuiTest::click(g.apply_controller_button);
  const auto& two = std::get<regsim::TwoPositionController>(g.run().loop().controller);
  EXPECT_EQ(two.x_min, 0.1);
  EXPECT_EQ(two.x_max, 0.1);
}

// A few ticks called directly, so the test does not wait for the timer.
void run_ticks(ControlSystemGUI& g, int n) {
  GuiTest::click(g.start_button);
  for (int i = 0; i < n; ++i) g._step();
  g.tick_timer.stop();
}

void check_setpoint_default(GuiTest&, ControlSystemGUI& g) {
  GuiTest::choose(g.sp_type, "Sinusoidalna");
  run_ticks(g, 5);
  for (std::size_t i = 1; i < g.run().series().size(); ++i) {
    EXPECT_EQ(g.run().series().sp_data()[i], regsim::setpoint_at(regsim::SetpointKind::Sine, 0.0, 1.0, 0.1, g.run().series().t_data()[i]).value);
  }
}

void check_dt_default(GuiTest&, ControlSystemGUI& g) {
  run_ticks(g, 3);
  EXPECT_EQ(g.run().series().t_data()[1], 0.05);
  GuiTest::click(g.apply_controller_button);
  EXPECT_EQ(g.run().loop().dt, 0.05);
}

void check_window_default(GuiTest&, ControlSystemGUI& g) {
  run_ticks(g, 450);
  EXPECT_LE(g.run().series().size(), 401u);
  EXPECT_GE(g.run().series().size(), 400u);
}

void check_noise_default(GuiTest&, ControlSystemGUI& g) {
  GuiTest::click(g.enable_noise);
  run_ticks(g, 30);
  regsim::ControlSystem plant(regsim::PIDController(1, 0, 0, -50, 50), {0.0, 1.0, 1.0, 1.0}, 0.05);
  for (std::size_t i = 1; i < g.run().series().size(); ++i) {
    const double clean = plant.step(0.0, 0.0, true).y;
    EXPECT_LE(std::abs(g.run().series().y_data()[i] - clean), 0.05) << i;
  }
}

class BadFieldText : public GuiTest, public ::testing::WithParamInterface<std::tuple<FieldCase, const char*>> {};

TEST_P(BadFieldText, DefaultIsUsedAndWindowResponds) {
  const auto& [c, text] = GetParam();
  ParamField& field = gui->*(c.field);
  const std::string bad = std::string(text) == "long" ? std::string(100000, '9') + "x" : text;
  if (bad.size() > 100) {
    field.edit->setText(QString::fromStdString(bad));
  } else {
    type_into(field, QString::fromStdString(bad));
  }
  ASSERT_EQ(field.edit->text().toStdString(), bad.substr(0, static_cast<std::size_t>(field.edit->maxLength())));
  c.act_and_check(*this, *gui);
  // Still answers: a Reset goes through and leaves an idle window.
  click(gui->reset_button);
  EXPECT_FALSE(gui->running);
  EXPECT_TRUE(gui->run().series().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Fields, BadFieldText,
    ::testing::Combine(
        ::testing::Values(FieldCase{"a", &ControlSystemGUI::a, check_plant_default},
                          FieldCase{"b", &ControlSystemGUI::b, check_plant_default},
                          FieldCase{"c", &ControlSystemGUI::c, check_plant_default},
                          FieldCase{"k", &ControlSystemGUI::k, check_plant_default},
                          FieldCase{"kp", &ControlSystemGUI::kp, check_pid_default},
                          FieldCase{"Ti", &ControlSystemGUI::Ti, check_pid_default},
                          FieldCase{"Td", &ControlSystemGUI::Td, check_pid_default},
                          FieldCase{"u_min", &ControlSystemGUI::u_min, check_pid_default},
                          FieldCase{"u_max", &ControlSystemGUI::u_max, check_pid_default},
                          FieldCase{"x_min", &ControlSystemGUI::x_min, check_two_position_default},
                          FieldCase{"x_max", &ControlSystemGUI::x_max, check_two_position_default},
                          FieldCase{"sp_base", &ControlSystemGUI::sp_base, check_setpoint_default},
                          FieldCase{"sp_amp", &ControlSystemGUI::sp_amp, check_setpoint_default},
                          FieldCase{"sp_freq", &ControlSystemGUI::sp_freq, check_setpoint_default},
                          FieldCase{"dt", &ControlSystemGUI::dt, check_dt_default},
                          FieldCase{"window_length", &ControlSystemGUI::window_length, check_window_default},
                          FieldCase{"noise_amp", &ControlSystemGUI::noise_amp, check_noise_default}),
        ::testing::Values("", "   ", "0,5,0", "abc", "1e400", "-1e400", "inf", "nan", "0x10", "long")),
    [](const auto& info) {
      std::string text = std::get<1>(info.param);
      for (char& ch : text) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return std::string(std::get<0>(info.param).name) + "_" + std::to_string(info.index) + "_" + text;
    });

}  // namespace
