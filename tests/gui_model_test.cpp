// The model work of the "Analiza" tab driven through the window's widgets:
// a model fitted to a step of the run shown.
#include <QLineEdit>
#include <QPushButton>

#include "analysis_tab.h"
#include "gui_fixture.h"
#include "identification_text.h"
#include "step_identification.h"

namespace {

class ModelTabTest : public GuiTest {
 public:
  AnalysisTab* tab() const { return analysis_of(gui); }

  void run_open_step(int ticks) {
    type_into(field(gui, "a:    "), "0");
    type_into(field(gui, "b:    "), "2");
    type_into(field(gui, "c:    "), "1");
    type_into(field(gui, "k:    "), "1.5");
    type_into(field(gui, "Opóźnienie [s]:"), "0.4");
    click(button(gui, "Zastosuj parametry"));
    type_into(field(gui, "Baza:"), "1");
    type_into(field(gui, "Okno [s]:"), "1000");
    click(button(gui, "Start"));
    for (int i = 0; i < ticks; ++i) gui->driver()._step();
    tick_timer_of(gui).stop();
  }
};

TEST_F(ModelTabTest, IdentifyShowsTheModelAndDrawsItsStepOverY) {
  QLineEdit* shown = field(gui, "Wynik:");
  run_open_step(400);
  click(button(gui, "Identyfikuj ze skoku"));
  const regsim::StepIdentification fit = regsim::identify_step(series_of(gui));
  ASSERT_EQ(fit.failure, regsim::IdentificationFailure::None);
  EXPECT_NEAR(fit.model.gain, 1.5, 0.015);
  EXPECT_NEAR(fit.model.time_constant, 2.0, 0.02);
  EXPECT_NEAR(fit.model.dead_time, 0.4, 0.05);
  const std::string text = shown->text().toStdString();
  EXPECT_EQ(text, "Identyfikacja ze skoku: " + regsim::step_identification_text(fit));
  EXPECT_EQ(text.rfind("Identyfikacja ze skoku: " + regsim::first_order_model_text(fit.model) +
                           "; RMS = " + regsim::fit_error_text(fit.rms) + " (skok u 0 → 1 w t = 0 s",
                       0),
            0u)
      << text;
  ASSERT_TRUE(tab()->last_fit());

  // The dashed curve lies on the model's own response, named in the legend.
  QCPGraph* curve = plot_of(gui)->model_graph();
  ASSERT_NE(curve, nullptr);
  EXPECT_EQ(curve->pen().style(), Qt::DashLine);
  EXPECT_TRUE(legend_names(plot_of(gui)->panel_rect("y")).contains(curve->name()));
  ASSERT_GT(curve->data()->size(), 100);
  for (auto it = curve->data()->constBegin(); it != curve->data()->constEnd(); ++it) {
    EXPECT_DOUBLE_EQ(it->value, fit.model_output(it->key));
  }
  // Rebuilt panels keep it; a new run is not what it was fitted to.
  click(check(gui, "u"));
  EXPECT_NE(plot_of(gui)->model_graph(), nullptr);
  click(button(gui, "Reset"));
  EXPECT_EQ(plot_of(gui)->model_graph(), nullptr);
}

TEST_F(ModelTabTest, IdentifyRefusesAClosedLoopAndSaysWhy) {
  click(check(gui, "Włącz regulator"));
  run_open_step(200);
  click(button(gui, "Identyfikuj ze skoku"));
  const std::string reason = regsim::identification_failure_text(regsim::IdentificationFailure::ClosedLoop);
  EXPECT_EQ(field(gui, "Wynik:")->text().toStdString(), "Identyfikacja ze skoku: " + reason);
  EXPECT_EQ(status().toStdString(), "Identyfikacja ze skoku: " + reason);
  EXPECT_EQ(plot_of(gui)->model_graph(), nullptr);
  EXPECT_FALSE(tab()->last_fit());
}

}  // namespace
