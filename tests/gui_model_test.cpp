// The model work of the "Analiza" tab driven through the window's widgets:
// a model fitted to a step of the run shown.
#include <QLineEdit>
#include <QPushButton>

#include "analysis_tab.h"
#include "gui_fixture.h"
#include "identification_text.h"
#include "model_rules.h"
#include "pid_tuning.h"
#include "tuning_rule_text.h"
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
    for (int i = 0; i < ticks; ++i) gui->_step();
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

// The rules on a model: which fields each asks for, and gains that are
// the rule's on the model it names.
TEST_F(ModelTabTest, ModelRulesReadTheChosenModelAndTheirTimeConstant) {
  QComboBox* methods = list(gui, "Metoda:");
  QComboBox* source = list(gui, "Model:");
  QLineEdit* tau_c = field(gui, "τc [s]:");
  QLineEdit* lambda = field(gui, "λ [s]:");
  EXPECT_EQ(source->itemText(0), "reguła połówkowa");
  EXPECT_EQ(source->itemText(1), "identyfikacja ze skoku");
  EXPECT_FALSE(source->isVisibleTo(tab())) << "pole placement reads no model";
  choose(methods, "SIMC");
  EXPECT_TRUE(source->isVisibleTo(tab()));
  EXPECT_TRUE(tau_c->isVisibleTo(tab()));
  EXPECT_FALSE(lambda->isVisibleTo(tab()));
  choose(methods, "AMIGO");
  EXPECT_FALSE(tau_c->isVisibleTo(tab()));
  EXPECT_FALSE(lambda->isVisibleTo(tab()));

  // AMIGO on the plant's simulated step: K, T, L of the plant itself.
  type_into(field(gui, "a:    "), "0");
  type_into(field(gui, "b:    "), "2");
  type_into(field(gui, "c:    "), "1");
  type_into(field(gui, "k:    "), "1.5");
  type_into(field(gui, "Opóźnienie [s]:"), "0.4");
  click(button(gui, "Zastosuj parametry"));
  choose(source, "identyfikacja ze skoku");
  click(button(gui, "Dobierz nastawy"));
  const regsim::ChosenModel model =
      regsim::choose_model(gui->run().settings(), regsim::ModelSource::StepIdentification);
  ASSERT_TRUE(model.failure.empty());
  EXPECT_NEAR(model.first.gain, 1.5, 0.015);
  EXPECT_NEAR(model.first.tau1, 2.0, 0.02);
  const std::string result = field(gui, "Wynik:")->text().toStdString();
  EXPECT_NE(result.find("identyfikacja symulowanego skoku obiektu"), std::string::npos) << result;
  const regsim::RuleModel amigo = regsim::amigo(model.first);
  QComboBox* variants = list(gui, "Wariant:");
  ASSERT_EQ(variants->count(), 2);
  for (int i = 0; i < 2; ++i) {
    variants->setCurrentIndex(i);
    const regsim::RuleGains& rule = amigo.rules[static_cast<std::size_t>(i)];
    EXPECT_EQ(field(gui, "Nastawy:")->text().toStdString(),
              regsim::rule_gains_text({rule.variant, regsim::written_gains(rule.gains)}));
  }

  // Lambda with λ typed: Kc = T/(K·(λ + L)), Ti = T.
  choose(methods, "Lambda (IMC)");
  EXPECT_TRUE(lambda->isVisibleTo(tab()));
  type_into(lambda, "3");
  click(button(gui, "Dobierz nastawy"));
  const double kc = model.first.tau1 / (model.first.gain * (3.0 + model.first.theta));
  EXPECT_EQ(field(gui, "Nastawy:")->text().toStdString(),
            regsim::rule_gains_text({regsim::Variant::PI, regsim::written_gains({kc, kc / model.first.tau1, 0.0})}));
  type_into(lambda, "trzy");
  click(button(gui, "Dobierz nastawy"));
  EXPECT_EQ(field(gui, "Wynik:")->text().toStdString(),
            "Lambda (IMC): λ [s]: „trzy” nie jest dodatnią liczbą; puste pole oznacza wartość domyślną.");
  EXPECT_EQ(variants->count(), 0);
}

}  // namespace
