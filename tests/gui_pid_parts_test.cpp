// The plant-floor PID in the window: its fields reach the controller that
// "Zastosuj regulator" builds, manual mode takes over the present output,
// and P, I, D draw what the output is made of in the u panel.
#include <QApplication>
#include <QCheckBox>
#include <QMouseEvent>
#include <QLineEdit>
#include <cmath>
#include <variant>

#include "gui_fixture.h"

namespace {

class PidPartsTest : public GuiTest {
 public:
  void set_up_loop() {
    choose(list(gui, "Typ obiektu:"), "Inercyjny 2");
    type_into(field(gui, "Kp:"), "2.0");
    type_into(field(gui, "Ki:"), "1.0");
    type_into(field(gui, "Kd:"), "0.2");
    type_into(field(gui, "Baza:"), "1.0");
  }
  void steps(int n) {
    for (int i = 0; i < n; ++i) gui->driver()._step();
    tick_timer_of(gui).stop();
  }
  const regsim::PIDController& pid() const { return std::get<regsim::PIDController>(loop_of(gui).controller); }
};

TEST_F(PidPartsTest, FieldsBuildTheControllerAndEachHasItsMeaning) {
  set_up_loop();
  type_into(field(gui, "β:"), "0,5");
  type_into(field(gui, "γ:"), "0");
  type_into(field(gui, "Tf [s]:"), "0.02");
  click(button(gui, "Zastosuj regulator"));
  EXPECT_EQ(pid().beta, 0.5);
  EXPECT_EQ(pid().gamma, 0.0);
  EXPECT_EQ(pid().tf, 0.02);
  for (const char* name : {"β:", "γ:", "Tf [s]:", "u ręczne:"}) {
    EXPECT_TRUE(field(gui, name)->isVisible()) << name;
    EXPECT_FALSE(field(gui, name)->toolTip().isEmpty()) << name;
  }
  EXPECT_TRUE(field(gui, "Tf [s]:")->toolTip().contains("zwykle Td/N, N = 5…20"));
  EXPECT_TRUE(field(gui, "γ:")->toolTip().contains("różniczkowanie samego pomiaru"));
}

TEST_F(PidPartsTest, ManualTakesOverThePresentOutputAndReturnsWithoutAJump) {
  set_up_loop();
  click(button(gui, "Zastosuj regulator"));
  click(check(gui, "Włącz regulator"));
  click(button(gui, "Start"));
  steps(200);
  const double u_before = series_of(gui).u_data().back();
  click(check(gui, "Ręcznie"));
  EXPECT_TRUE(status().startsWith("Tryb ręczny")) << status().toStdString();
  // The present output, as a field shows it.
  EXPECT_NEAR(param(gui, "u ręczne:").read(), u_before, 1e-9 * std::abs(u_before) + 1e-15);
  type_into(field(gui, "u ręczne:"), "0.7");
  steps(400);
  EXPECT_EQ(series_of(gui).u_data().back(), 0.7);
  click(check(gui, "Ręcznie"));
  steps(1);
  // Back in automatic, the output goes on from where manual left it; only
  // the integral's step of one tick moves it.
  const auto& u = series_of(gui).u_data();
  const double e = series_of(gui).e_data()[u.size() - 2];
  EXPECT_NEAR(u.back(), 0.7, std::abs(1.0 * e * 0.05) + 1e-9);
}

TEST_F(PidPartsTest, PartsAreDrawnInTheUPanelAndSumToTheOutput) {
  set_up_loop();
  click(button(gui, "Zastosuj regulator"));
  click(check(gui, "Włącz regulator"));
  for (const char* name : {"P", "I", "D"}) click(check(gui, name));
  EXPECT_TRUE(check(gui, "u")->isChecked()) << "the parts bring their panel";
  click(button(gui, "Start"));
  steps(100);
  plot_of(gui)->replot();
  QCPAxisRect* u_panel = plot_of(gui)->panel_rect("u");
  ASSERT_NE(u_panel, nullptr);
  EXPECT_EQ(legend_names(u_panel), (QStringList{"u", "P", "I", "D"}));
  double sum_error = 0.0;
  const auto& u = series_of(gui).u_data();
  for (int part = 0; part < 3; ++part) {
    QCPGraph* graph = plot_of(gui)->pid_part_graph(part);
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->keyAxis()->axisRect(), u_panel);
    EXPECT_EQ(graph->data()->size(), static_cast<int>(u.size()));
  }
  // Inside the limits the three parts are the output itself.
  for (int k = 1; k < static_cast<int>(u.size()); ++k) {
    double total = 0.0;
    for (int part = 0; part < 3; ++part) total += (plot_of(gui)->pid_part_graph(part)->data()->begin() + k)->value;
    sum_error = std::max(sum_error, std::abs(total - u[static_cast<std::size_t>(k)]));
  }
  EXPECT_LT(sum_error, 1e-9);
  // The readout over the u panel names the line nearest the pointer.
  const std::size_t k = u.size() - 1;
  const double p_value = gui->run().pid_parts().p().back();
  const double x = u_panel->axis(QCPAxis::atBottom)->coordToPixel(series_of(gui).t_data()[k]);
  const double y = u_panel->axis(QCPAxis::atLeft)->coordToPixel(p_value);
  QMouseEvent move(QEvent::MouseMove, QPointF(x, y), plot_of(gui)->mapToGlobal(QPointF(x, y)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(plot_of(gui), &move);
  EXPECT_EQ(field(gui, "wartość:")->text(), "P=" + QString::fromStdString(regsim::format_fixed2(p_value)));
  // Switched off, they are neither drawn nor kept.
  for (const char* name : {"P", "I", "D"}) click(check(gui, name));
  steps(1);
  EXPECT_EQ(gui->run().pid_parts().size(), 0u);
  EXPECT_EQ(plot_of(gui)->pid_part_graph(0), nullptr);
}

}  // namespace
