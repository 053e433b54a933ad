// The model work of the "Analiza" tab driven through the window's widgets:
// a model fitted to a step of the run shown.
#include <QImage>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QPushButton>

#include "analysis/analysis_tab.h"
#include "analysis/bode_plot.h"
#include "analysis/nyquist_plot.h"
#include "analysis/root_locus.h"
#include "analysis/root_locus_plot.h"
#include "analysis/delayed_loop.h"
#include "analysis/loop_analysis_text.h"
#include "figures/loop_figures.h"
#include "analysis/simulated_margins.h"
#include "gui_fixture.h"
#include "analysis/identification_text.h"
#include "analysis/model_rules.h"
#include "analysis/pid_tuning.h"
#include "analysis/tuning_rule_text.h"
#include "analysis/step_identification.h"

namespace {

// A rule's line ends in the filter its derivative comes with, Td/10.
std::string with_filter(const std::string& line, const regsim::PidGains& g) {
  const double tf = g.kd != 0 && g.kp != 0 ? g.kd / g.kp / 10.0 : 0.0;
  return line + ", Tf = " + regsim::figure_text(tf, "s") + (tf > 0 ? " (Td/10)" : "");
}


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
    const regsim::PidGains written = regsim::written_gains(rule.gains);
    EXPECT_EQ(field(gui, "Nastawy:")->text().toStdString(),
              with_filter(regsim::rule_gains_text({rule.variant, written}), written));
  }

  // Lambda with λ typed: Kc = T/(K·(λ + L)), Ti = T.
  choose(methods, "Lambda (IMC)");
  EXPECT_TRUE(lambda->isVisibleTo(tab()));
  type_into(lambda, "3");
  click(button(gui, "Dobierz nastawy"));
  const double kc = model.first.tau1 / (model.first.gain * (3.0 + model.first.theta));
  const regsim::PidGains lambda_gains = regsim::written_gains({kc, kc / model.first.tau1, 0.0});
  EXPECT_EQ(field(gui, "Nastawy:")->text().toStdString(),
            with_filter(regsim::rule_gains_text({regsim::Variant::PI, lambda_gains}), lambda_gains));
  type_into(lambda, "trzy");
  click(button(gui, "Dobierz nastawy"));
  EXPECT_EQ(field(gui, "Wynik:")->text().toStdString(),
            "Lambda (IMC): λ [s]: „trzy” nie jest dodatnią liczbą; puste pole oznacza wartość domyślną.");
  EXPECT_EQ(variants->count(), 0);
}

}  // namespace

namespace {

// The loop as simulated beside the model: the figures of the tick
// response, its curve on the Bode plot up to π/dt, |S| and |T| on demand.
TEST_F(ModelTabTest, SimulatedMarginsBesideTheModel) {
  // Finite margins in the simulation where the model's gain margin is ∞.
  type_into(field(gui, "a:    "), "0.773");
  type_into(field(gui, "b:    "), "0.318");
  type_into(field(gui, "c:    "), "0.783");
  type_into(field(gui, "k:    "), "2.06");
  type_into(field(gui, "dt [s]:"), "0.01");
  type_into(field(gui, "Kp:"), "3.40");
  type_into(field(gui, "Ki:"), "2.35");
  type_into(field(gui, "Kd:"), "0.127");
  click(check(gui, "Włącz regulator"));
  click(button(gui, "Zastosuj regulator"));
  EXPECT_EQ(tab()->gain_margin->text(), "∞") << "the continuous model's";
  const regsim::SimulatedMargins m =
      regsim::simulated_margins(loop_of(gui).params, 0.01, std::get<regsim::PIDController>(loop_of(gui).controller), 0, true);
  ASSERT_TRUE(m.shrink);
  const std::string shown = field(gui, "Zapasy (symulacja):")->text().toStdString();
  EXPECT_NE(shown.find("×" + regsim::figure_text(m.shrink->factor)), std::string::npos) << shown;
  EXPECT_TRUE(field(gui, "Zapasy (symulacja):")->toolTip().contains("przecięcia osi ujemnej"));

  BodePlot* bode = tab()->bode;
  ASSERT_GT(bode->simulated_magnitude_graph()->dataCount(), 100);
  EXPECT_LE(bode->simulated_magnitude_graph()->data()->at(bode->simulated_magnitude_graph()->dataCount() - 1)->key,
            3.14159265358979 / 0.01 * (1 + 1e-12))
      << "the simulated response ends at π/dt";
  EXPECT_EQ(bode->simulated_magnitude_graph()->pen().style(), Qt::DashLine);
  EXPECT_FALSE(bode->sensitivity_graph()->visible());
  tabs_of(gui)->setCurrentIndex(1);
  QCoreApplication::processEvents();
  click(check(gui, "|S|"));
  click(check(gui, "|T|"));
  EXPECT_TRUE(bode->sensitivity_graph()->visible());
  EXPECT_TRUE(bode->complementary_graph()->visible());
  // |S| + … on the model's own response: S + T = 1 at every frequency.
  const auto* s = bode->sensitivity_graph()->data().data();
  const auto* t = bode->complementary_graph()->data().data();
  ASSERT_EQ(s->size(), t->size());
  for (int i = 0; i < s->size(); i += 37) {
    const std::complex<double> L = regsim::loop_at(*tab()->analysis().transfer, s->at(i)->key);
    EXPECT_NEAR(s->at(i)->value, 20 * std::log10(1 / std::abs(1.0 + L)), 1e-9);
    EXPECT_NEAR(t->at(i)->value, 20 * std::log10(std::abs(L / (1.0 + L))), 1e-9);
  }
  const auto& peak = tab()->analysis().sensitivity_peak;
  ASSERT_TRUE(peak && std::isfinite(peak->frequency));
  EXPECT_EQ(bode->ms_label().toStdString(), "Ms = " + regsim::fixed_text(peak->value, 3));
}

}  // namespace

namespace {

// The three views beside the pole map, each from the loop in use, and the
// root locus writing the gains a click on it picks.
TEST_F(ModelTabTest, BodeNyquistAndRootLocusOfTheLoopInUse) {
  type_into(field(gui, "a:    "), "0");
  type_into(field(gui, "b:    "), "1.5");
  type_into(field(gui, "c:    "), "1.5");
  type_into(field(gui, "k:    "), "0.9");
  type_into(field(gui, "Opóźnienie [s]:"), "0.2");
  type_into(field(gui, "Kp:"), "2");
  type_into(field(gui, "Ki:"), "1");
  type_into(field(gui, "Kd:"), "0.1");
  click(check(gui, "Włącz regulator"));
  click(button(gui, "Zastosuj regulator"));
  tabs_of(gui)->setCurrentIndex(1);
  QCoreApplication::processEvents();
  QComboBox* view = list(gui, "Wykres:");
  ASSERT_EQ(view->count(), 3);
  EXPECT_EQ(view->itemText(0), "Bode");
  EXPECT_EQ(view->itemText(1), "Nyquist");
  EXPECT_EQ(view->itemText(2), "Linie pierwiastkowe");
  EXPECT_EQ(&tab()->shown_plot(), tab()->bode);

  const regsim::ControlSystem& loop = loop_of(gui);
  const auto& pid = std::get<regsim::PIDController>(loop.controller);
  choose(view, "Nyquist");
  EXPECT_EQ(&tab()->shown_plot(), tab()->nyquist);
  EXPECT_TRUE(tab()->nyquist->isVisible());
  // The simulated curve runs to π/dt, where it ends on the real axis.
  const auto* simulated = tab()->nyquist->simulated_curve()->data().data();
  ASSERT_GT(simulated->size(), 1000);
  const std::complex<double> end = regsim::tick_loop_at(loop.params, loop.dt, pid, loop.delay_ticks, 3.141592653589793 / loop.dt);
  EXPECT_NEAR(simulated->at(simulated->size() - 1)->key, end.real(), 1e-9);
  EXPECT_NEAR(simulated->at(simulated->size() - 1)->value, end.imag(), 1e-9);
  EXPECT_GT(tab()->nyquist->model_curve()->dataCount(), 1000);
  // The circle of 1/Ms around −1, Ms of the loop as simulated.
  const auto& ms = tab()->simulated()->sensitivity_peak;
  ASSERT_TRUE(ms);
  const auto* circle = tab()->nyquist->ms_circle()->data().data();
  for (int i = 0; i < circle->size(); i += 25) {
    EXPECT_NEAR(std::hypot(circle->at(i)->key + 1.0, circle->at(i)->value), 1.0 / ms->value, 1e-12);
  }
  ASSERT_EQ(tab()->nyquist->crossings()->dataCount(), static_cast<int>(tab()->simulated()->crossings.size()));
  for (int i = 0; i < tab()->nyquist->crossings()->dataCount(); ++i) {
    EXPECT_DOUBLE_EQ(tab()->nyquist->crossings()->data()->at(i)->key,
                     -1.0 / tab()->simulated()->crossings[static_cast<std::size_t>(i)].factor);
  }

  choose(view, "Linie pierwiastkowe");
  RootLocusPlot* locus = tab()->locus_plot;
  EXPECT_EQ(&tab()->shown_plot(), locus);
  ASSERT_TRUE(locus->locus());
  const regsim::RootLocus& drawn = *locus->locus();
  ASSERT_TRUE(drawn.critical);
  EXPECT_NEAR(regsim::scaled_rho(loop.params, loop.dt, pid, loop.delay_ticks, *drawn.critical), 1.0, 1e-5);
  EXPECT_EQ(locus->present_graph()->dataCount(), static_cast<int>(drawn.present.size()));
  EXPECT_EQ(locus->locus_graph()->dataCount(), static_cast<int>(drawn.points.size()));
  // A click on a point of a branch writes the gains scaled by its factor.
  locus->replot();
  const regsim::LocusPoint& picked = drawn.points[drawn.points.size() / 3];
  const QPoint at(static_cast<int>(std::lround(locus->xAxis->coordToPixel(picked.pole.real()))),
                  static_cast<int>(std::lround(locus->yAxis->coordToPixel(picked.pole.imag()))));
  const auto factor = locus->factor_at(at);
  ASSERT_TRUE(factor);
  QTest::mouseClick(locus, Qt::LeftButton, {}, at);
  const regsim::PidGains written = regsim::written_gains({*factor * 2.0, *factor * 1.0, *factor * 0.1});
  EXPECT_EQ(field(gui, "Kp:")->text().toStdString(), regsim::figure_text(written.kp));
  EXPECT_EQ(field(gui, "Ki:")->text().toStdString(), regsim::figure_text(written.ki));
  EXPECT_EQ(field(gui, "Kd:")->text().toStdString(), regsim::figure_text(written.kd));
  EXPECT_EQ(pid.kp, 2.0) << "written, not applied";
  // Applied while the locus is in front, the gains redraw it at once, for
  // the gains now in use rather than the ones before.
  click(button(gui, "Zastosuj regulator"));
  QCoreApplication::processEvents();
  const auto& applied = std::get<regsim::PIDController>(loop_of(gui).controller);
  ASSERT_EQ(applied.kp, written.kp);
  ASSERT_TRUE(locus->locus() && locus->locus()->critical);
  EXPECT_NEAR(regsim::scaled_rho(loop_of(gui).params, loop_of(gui).dt, applied, loop_of(gui).delay_ticks,
                                 *locus->locus()->critical),
              1.0, 1e-5);

  // Ctrl+E saves the view shown while the tab is in front.
  QTemporaryDir dir;
  export_answer = dir.filePath("linie.png");
  QTest::keyClick(root.get(), Qt::Key_E, Qt::ControlModifier);
  const QImage saved(export_answer);
  ASSERT_FALSE(saved.isNull());
  EXPECT_EQ(saved.size(), locus->size() * 2);
  EXPECT_NE(saved.size(), plot_of(gui)->size() * 2);
}

}  // namespace
