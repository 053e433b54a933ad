// The "Analiza" tab driven through the window's own widgets.
#include <QLabel>
#include <QLineEdit>
#include <QCheckBox>
#include <QPushButton>
#include <QTabWidget>
#include <clocale>
#include <string>

#include "analysis/analysis_tab.h"
#include "analysis/bode_plot.h"
#include "gui_fixture.h"
#include "analysis/loop_analysis_text.h"
#include "figures/loop_figures.h"
#include "sim/model_presets.h"
#include "text/number_text.h"
#include "analysis/pid_tuning.h"
#include "analysis/pole_map.h"
#include "analysis/tuning_rule_text.h"
#include "analysis/tuning_rules.h"

namespace {

// A rule's line ends in the filter its derivative comes with, Td/10.
std::string with_filter(const std::string& line, const regsim::PidGains& g) {
  // Td is Kd/Kp, so Kp 2 and Kd 1 give Td 0.5 s and Tf 0.05 s. Without a derivative, or with Kp 0,
  // the division is skipped and the line ends in a zero Tf without the "(Td/10)" remark.
  const double tf = g.kd != 0 && g.kp != 0 ? g.kd / g.kp / 10.0 : 0.0;
  return line + ", Tf = " + regsim::figure_text(tf, "s") + (tf > 0 ? " (Td/10)" : "");
}


// The tests act through the window's fields and buttons, then compare the tab's texts with an
// analysis computed afresh from the loop in use. Typing alone leaves that loop as it was, which is
// what lets them tell "typed" from "applied".
class AnalysisTabTest : public GuiTest {
 public:
  AnalysisTab* tab() const { return analysis_of(gui); }

  // What the tab must show for the window's present loop.
  regsim::AnalysisTexts expected() const {
    // Takes plant, step, controller and dead time from the loop in use and not from the fields;
    // only the closed or open state is read from the check box, which acts at once.
    return regsim::describe(regsim::analyze_loop(loop_of(gui).params, loop_of(gui).dt, loop_of(gui).controller,
                                                 check(gui, "Włącz regulator")->isChecked(),
                                                 loop_of(gui).delay_ticks));
  }

  // Compares whole texts, so both a missed update and a figure formatted differently are caught.
  void expect_shows_the_loop_in_use() const {
    const regsim::AnalysisTexts t = expected();
    EXPECT_EQ(tab()->simulation_verdict->text().toStdString(), t.simulation);
    EXPECT_EQ(tab()->rho->text().toStdString(), t.rho);
    EXPECT_EQ(tab()->continuous_verdict->text().toStdString(), t.continuous);
    EXPECT_EQ(tab()->gain_margin->text().toStdString(), t.gain_margin);
    EXPECT_EQ(tab()->phase_margin->text().toStdString(), t.phase_margin);
    EXPECT_EQ(tab()->dominant_pole->text().toStdString(), t.dominant_pole);
  }

  // Only types the values; a "Zastosuj" button must follow before the loop uses them. The plant is
  // a·y'' + b·y' + c·y = k·u, so a = 0 makes it first-order. The spaces after the colons belong to
  // the labels the fields are found by.
  void set_plant(const QString& a, const QString& b, const QString& c, const QString& k) {
    type_into(field(gui, "a:    "), a);
    type_into(field(gui, "b:    "), b);
    type_into(field(gui, "c:    "), c);
    type_into(field(gui, "k:    "), k);
  }
};

TEST_F(AnalysisTabTest, TabBesideThePlotsWithNamedReadOnlyFigures) {
  ASSERT_NE(tabs_of(gui), nullptr);
  ASSERT_EQ(tabs_of(gui)->count(), 3);  // "Mapa nastaw" after it
  EXPECT_EQ(tabs_of(gui)->tabText(0), "Przebiegi");
  EXPECT_TRUE(tabs_of(gui)->widget(0)->isAncestorOf(plot_of(gui)));
  EXPECT_EQ(tabs_of(gui)->tabText(1), "Analiza");
  EXPECT_EQ(tabs_of(gui)->widget(1), tab());
  EXPECT_EQ(tabs_of(gui)->currentIndex(), 0) << "the plots stay in front";

  const std::pair<QLineEdit*, QString> figures[] = {
      {tab()->simulation_verdict, "Stabilność (symulacja):"},
      {tab()->rho, "ρ:"},
      {tab()->continuous_verdict, "Stabilność (model ciągły):"},
      {tab()->gain_margin, "Zapas wzmocnienia:"},
      {tab()->phase_margin, "Zapas fazy:"},
      {tab()->dominant_pole, "Biegun dominujący:"},
  };
  // Each figure must carry its label twice: as the accessible name a screen reader speaks, and as
  // a visible label whose buddy is the field.
  for (const auto& [field, label] : figures) {
    EXPECT_EQ(field->accessibleName(), label);
    EXPECT_TRUE(field->isReadOnly()) << label.toStdString();
    const auto labels = tab()->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                            [&](QLabel* l) { return l->text() == label && l->buddy() == field; }))
        << label.toStdString();
  }
  EXPECT_EQ(tab()->settling_time.edit->text(), "5.0");
  EXPECT_EQ(tab()->settling_time.edit->accessibleName(), "Czas regulacji [s]:");
  EXPECT_EQ(tab()->tune_button->text(), "Dobierz nastawy");
  EXPECT_EQ(tab()->tune_button->accessibleName(), "Dobierz nastawy");

  // The start-up loop: open, first-order, dt 0.05.
  EXPECT_EQ(tab()->simulation_verdict->text(), "stabilna");
  // The pole at -1 over one tick gives e^(-0.05) = 0.9512.
  EXPECT_EQ(tab()->rho->text(), "0.9512");
  EXPECT_EQ(tab()->gain_margin->text(), "—");
  // The tab lies behind the plots here, so isVisible() would be false whatever the note's state.
  // isVisibleTo(tab) asks whether it would show if the tab did.
  EXPECT_FALSE(tab()->step_note->isVisibleTo(tab()));
  EXPECT_EQ(tab()->pole_map->simulated_graph()->dataCount(), 1);
  EXPECT_FALSE(tab()->bode->note().isEmpty()) << "no loop, no L(jω): the plot says why";
}

TEST_F(AnalysisTabTest, RecomputedOnTheFourTriggersAndNotOnTyping) {
  // The window has already analysed its loop on the way up, so the test counts from here and not
  // from zero.
  const int start = tab()->analysis_count();
  const QString start_rho = tab()->rho->text();

  // Typing anywhere changes nothing the next tick would compute.
  type_into(field(gui, "Kp:"), "30");
  type_into(field(gui, "Ki:"), "2");
  type_into(field(gui, "Kd:"), "0.5");
  set_plant("0.9", "1.0", "1.0", "2.0");
  type_into(field(gui, "dt [s]:"), "0.2");
  // The type is changed and typed back to "PID", since the buttons below must still build a PID
  // controller.
  type_into(list(gui, "Typ:")->lineEdit(), "Dwu");
  type_into(list(gui, "Typ:")->lineEdit(), "PID");
  EXPECT_EQ(tab()->analysis_count(), start);
  EXPECT_EQ(tab()->rho->text(), start_rho);

  // "Włącz regulator", both ways: the loop still holds PID (1, 0, 0).
  click(check(gui, "Włącz regulator"));
  EXPECT_EQ(tab()->analysis_count(), start + 1);
  // The controller's u = -y is held for the whole tick, so one step multiplies y by 2e^(-h) - 1,
  // which the series gives to fourth order. At h = 0.05 that is 0.90246; without the hold it would
  // be e^(-0.1) = 0.9048.
  EXPECT_EQ(tab()->rho->text(), "0.9025") << "kp = 1 on (0, 1, 1, 1): 1 - 2h + h² - h³/3 + h⁴/12";
  expect_shows_the_loop_in_use();
  click(check(gui, "Włącz regulator"));
  EXPECT_EQ(tab()->analysis_count(), start + 2);
  EXPECT_EQ(tab()->rho->text(), start_rho);
  // The third click closes the loop again and counts as start + 3, which is why the button below
  // brings start + 4.
  click(check(gui, "Włącz regulator"));

  // "Zastosuj regulator" takes the typed gains, plant and step.
  click(button(gui, "Zastosuj regulator"));
  EXPECT_EQ(tab()->analysis_count(), start + 4);
  EXPECT_EQ(loop_of(gui).dt, 0.2);
  expect_shows_the_loop_in_use();
  EXPECT_NE(tab()->rho->text(), "0.9025");

  // "Zastosuj parametry" with no preset chosen applies the typed plant.
  set_plant("0.0", "2.0", "0.0", "0.8");
  EXPECT_EQ(tab()->analysis_count(), start + 4);
  click(button(gui, "Zastosuj parametry"));
  EXPECT_EQ(tab()->analysis_count(), start + 5);
  EXPECT_EQ(loop_of(gui).params, (regsim::PlantParams{0.0, 2.0, 0.0, 0.8}));
  expect_shows_the_loop_in_use();

  // A preset from the menu.
  choose(list(gui, "Typ obiektu:"), "Oscylacyjny 2");
  EXPECT_EQ(tab()->analysis_count(), start + 6);
  EXPECT_EQ(loop_of(gui).params, *regsim::find_preset("Oscylacyjny 2"));
  expect_shows_the_loop_in_use();
}

TEST_F(AnalysisTabTest, TwoPositionLoopHasNoLinearAnalysis) {
  choose(list(gui, "Typ:"), "Dwupozycyjny");
  click(button(gui, "Zastosuj regulator"));
  // Open, the on/off controller is bypassed: the plant alone is analysed.
  EXPECT_EQ(tab()->simulation_verdict->text(), "stabilna");
  // Closing the loop brings the on/off controller into it, and the same tab that has just said
  // "stabilna" must withdraw its figures.
  click(check(gui, "Włącz regulator"));
  EXPECT_EQ(tab()->simulation_verdict->text(), "regulator nieliniowy — analiza liniowa niedostępna");
  for (QLineEdit* figure :
       {tab()->rho, tab()->continuous_verdict, tab()->gain_margin, tab()->phase_margin, tab()->dominant_pole}) {
    EXPECT_EQ(figure->text(), "—") << figure->accessibleName().toStdString();
  }
  // The map holds a pole at start-up, so a count of zero shows that it is emptied and not left
  // with the poles of an earlier loop.
  EXPECT_EQ(tab()->pole_map->simulated_graph()->dataCount(), 0);
  EXPECT_TRUE(tab()->bode->note().contains("nieliniowy"));
  EXPECT_EQ(tab()->bode->magnitude_graph()->dataCount(), 0);
}

TEST_F(AnalysisTabTest, StiffPlantSaysTheStepIsTooLarge) {
  // The poles are at about -1.01 and -98.99. At dt 0.05 the fast one gives 0.05 · 99 = 4.95,
  // beyond RK4's 2.785, so the simulation diverges although the model itself is stable.
  set_plant("0.01", "1.0", "1.0", "1.0");
  click(button(gui, "Zastosuj parametry"));
  EXPECT_EQ(tab()->simulation_verdict->text(), "niestabilna");
  EXPECT_EQ(tab()->continuous_verdict->text(), "stabilna");
  ASSERT_TRUE(tab()->step_note->isVisibleTo(tab()));
  EXPECT_TRUE(tab()->step_note->text().contains("za duży")) << tab()->step_note->text().toStdString();
  EXPECT_TRUE(tab()->step_note->text().contains("0.0281")) << "RK4's limit 2.785 over the fast pole's 99.0";
  EXPECT_EQ(tab()->step_note->accessibleName(), tab()->step_note->text());

  // Now 0.01 · 99 = 0.99 is well within the limit. The typed step takes effect with "Zastosuj
  // regulator".
  type_into(field(gui, "dt [s]:"), "0.01");
  click(button(gui, "Zastosuj regulator"));
  EXPECT_EQ(tab()->simulation_verdict->text(), "stabilna");
  EXPECT_FALSE(tab()->step_note->isVisibleTo(tab()));
}

TEST_F(AnalysisTabTest, ClosedPidLoopShowsMarginsOnTheBodePlot) {
  // L = 1/(s(s+1)²): gain margin 20·log10 2 at ω = 1.
  set_plant("1.0", "2.0", "1.0", "1.0");
  type_into(field(gui, "Kp:"), "0.0");
  type_into(field(gui, "Ki:"), "1.0");
  click(check(gui, "Włącz regulator"));
  click(button(gui, "Zastosuj regulator"));
  // At ω = 1 the integral gives -90° and the double pole another -90°, with |L| = 1/(1 · 2) = 0.5,
  // hence 6.02 dB.
  EXPECT_EQ(tab()->gain_margin->text(), "6.02 dB przy ω = 1 rad/s");
  // |L| = 1 where ω(1 + ω²) = 1, at ω ≈ 0.682. The phase there is -90° - 2·atan(0.682) ≈ -158.6°,
  // which leaves about 21.4°.
  EXPECT_TRUE(tab()->phase_margin->text().startsWith("21.")) << tab()->phase_margin->text().toStdString();
  EXPECT_GT(tab()->bode->magnitude_graph()->dataCount(), 100);
  EXPECT_EQ(tab()->bode->phase_graph()->dataCount(), tab()->bode->magnitude_graph()->dataCount());
  EXPECT_TRUE(tab()->bode->gain_margin_label().contains("6.02"));
  EXPECT_TRUE(tab()->bode->phase_margin_label().contains("21."));
  EXPECT_TRUE(tab()->bode->note().isEmpty());
  EXPECT_EQ(tab()->pole_map->simulated_graph()->dataCount(), 3) << "y, y' and the integral";
  EXPECT_EQ(tab()->pole_map->exact_graph()->dataCount(), 3);
}

TEST_F(AnalysisTabTest, TuningWritesGainsWithoutApplyingThem) {
  choose(list(gui, "Typ obiektu:"), "Oscylacyjny 1");
  // Taken after the preset, whose choice runs an analysis of its own.
  const int analyses = tab()->analysis_count();
  // The gains are written as "%.4g" in the C locale whatever the process says.
  const std::string locale_before = std::setlocale(LC_NUMERIC, nullptr);
  std::setlocale(LC_NUMERIC, "pl_PL.UTF-8");
  click(tab()->tune_button);
  std::setlocale(LC_NUMERIC, locale_before.c_str());
  // The expected gains come from the same function with the start-up settling time of 5 s and step
  // of 0.05 s.
  const regsim::TuningResult r = regsim::tune_pid(*regsim::find_preset("Oscylacyjny 1"), 5.0, 0.05, -50.0, 50.0);
  ASSERT_EQ(r.failure, regsim::TuningFailure::None);
  EXPECT_EQ(field(gui, "Kp:")->text().toStdString(), regsim::figure_text(r.gains.kp));
  EXPECT_EQ(field(gui, "Ki:")->text().toStdString(), regsim::figure_text(r.gains.ki));
  EXPECT_EQ(field(gui, "Kd:")->text().toStdString(), regsim::figure_text(r.gains.kd));
  for (const QLineEdit* edit : {field(gui, "Kp:"), field(gui, "Ki:"), field(gui, "Kd:")}) {
    // Nine characters are enough for a sign, leading zeros and four digits, as in -0.001234.
    EXPECT_LE(edit->text().size(), 9) << edit->text().toStdString();
    EXPECT_FALSE(edit->text().contains(',')) << edit->text().toStdString();
  }
  EXPECT_EQ(std::get<regsim::PIDController>(loop_of(gui).controller).kp, 1.0) << "not applied";
  EXPECT_EQ(tab()->analysis_count(), analyses);
  // Kept now, because the clicks below may replace the status line, and its figures are compared
  // with the tab's once the gains are applied.
  const QString tuned = status();
  EXPECT_TRUE(tuned.contains("Zastosuj regulator")) << tuned.toStdString();

  click(check(gui, "Włącz regulator"));
  click(button(gui, "Zastosuj regulator"));
  EXPECT_EQ(tab()->simulation_verdict->text(), "stabilna");
  // An exact comparison: the gains have gone through the field's text and back, so the tuning must
  // already return them rounded to what is written.
  EXPECT_EQ(std::get<regsim::PIDController>(loop_of(gui).controller).kp, r.gains.kp);
  // The status line quoted the very figures the tab now shows.
  EXPECT_TRUE(tuned.contains("ρ = " + tab()->rho->text())) << tuned.toStdString();
  EXPECT_TRUE(tuned.contains(tab()->dominant_pole->text())) << tuned.toStdString();

  // Refusals leave the gains alone and say why.
  const QString kp_before = field(gui, "Kp:")->text();
  // A plant and settling time that the tuning must refuse, with a piece of the reason shown in the
  // status line.
  struct Case {
    const char* a;
    const char* b;
    const char* c;
    const char* k;
    const char* settling_time;
    const char* says;
  };
  // With these narrow limits the first row is refused for its output. The third and fourth rows
  // reuse that plant and change only the settling time, so their messages must turn on that field.
  type_into(field(gui, "u_min:"), "-0.5");
  type_into(field(gui, "u_max:"), "0.5");
  for (const Case& t : {Case{"0.0", "2.0", "1.0", "1.0", "5", "poza ograniczeniami [-0.5, 0.5]"},
                        Case{"0.0", "2.0", "-0.25", "-1.0", "5", "ujemnej"},
                        Case{"0.0", "2.0", "1.0", "1.0", "0.001", "krótszy niż krok dt = 0.05 s"},
                        Case{"0.0", "2.0", "1.0", "1.0", "-1", "dodatnią"}}) {
    // No "Zastosuj" button is pressed in this loop: the tuning reads the typed plant, limits and
    // step, not those of the loop in use.
    set_plant(t.a, t.b, t.c, t.k);
    type_into(tab()->settling_time, t.settling_time);
    click(tab()->tune_button);
    EXPECT_TRUE(status().contains(t.says)) << t.settling_time << ": " << status().toStdString();
    EXPECT_EQ(field(gui, "Kp:")->text(), kp_before);
  }
  // Widened again, so that the refusals below come from the step and not from the output limits.
  type_into(field(gui, "u_min:"), "-50");
  type_into(field(gui, "u_max:"), "50");
  // The stiff plant keeps its fast pole, which dt 0.05 cannot integrate;
  // a step of 1e-9 puts a 20 s loop on the boundary, not beyond it.
  set_plant("0.01", "1.0", "1.0", "1.0");
  type_into(tab()->settling_time, "5");
  click(tab()->tune_button);
  EXPECT_TRUE(status().contains("niestabilna")) << status().toStdString();
  // A loop that settles in 20 s has poles of a few tenths per second at most; over a step of 1e-9
  // s its ρ differs from 1 by far less than the four decimals shown.
  set_plant("0.0", "1.0", "1.0", "1.0");
  type_into(tab()->settling_time, "20");
  type_into(field(gui, "dt [s]:"), "1e-9");
  click(tab()->tune_button);
  EXPECT_TRUE(status().contains("byłaby na granicy stabilności (ρ = 1.0000)")) << status().toStdString();
  type_into(field(gui, "dt [s]:"), "0");
  click(tab()->tune_button);
  EXPECT_TRUE(status().contains("dt = 0.0 s nie posuwa")) << status().toStdString();
  EXPECT_EQ(field(gui, "Kp:")->text(), kp_before);
}

TEST_F(AnalysisTabTest, TuningOnlyWhileTheChosenTypeIsPid) {
  EXPECT_TRUE(tab()->tune_button->isEnabled());
  // The button follows the type as chosen in the list, before anything is applied, and its tooltip
  // changes with it to say what is needed.
  choose(list(gui, "Typ:"), "Dwupozycyjny");
  EXPECT_FALSE(tab()->tune_button->isEnabled());
  EXPECT_TRUE(tab()->tune_button->toolTip().contains("„PID”")) << tab()->tune_button->toolTip().toStdString();
  choose(list(gui, "Typ:"), "PID");
  EXPECT_TRUE(tab()->tune_button->isEnabled());
  EXPECT_TRUE(tab()->tune_button->toolTip().contains("Zastosuj regulator"));
  // Any typed text but "PID" builds the two-position controller.
  type_into(list(gui, "Typ:")->lineEdit(), "PI");
  EXPECT_FALSE(tab()->tune_button->isEnabled());
}

TEST_F(AnalysisTabTest, NoteWhenTheOutputLimitsAreActive) {
  // y' = y + u under kp 5 rests at y = 1.25, u = -1.25 for the setpoint 1:
  // outside [-0.5, 0.5], so the output sticks at a limit and y runs away
  // while both verdicts say "stabilna".
  set_plant("0.0", "1.0", "-1.0", "1.0");
  // Closed, y' = y + 5(1 - y) = 5 - 4y: the pole at -4 earns "stabilna", and the rest point is 5/4
  // = 1.25, which needs u = 5(1 - 1.25) = -1.25.
  type_into(field(gui, "Kp:"), "5");
  type_into(field(gui, "u_min:"), "-0.5");
  type_into(field(gui, "u_max:"), "0.5");
  type_into(field(gui, "Baza:"), "1.0");
  click(button(gui, "Zastosuj regulator"));
  EXPECT_FALSE(tab()->limits_note->isVisibleTo(tab())) << "open loop: no limits act";
  click(check(gui, "Włącz regulator"));
  EXPECT_EQ(tab()->simulation_verdict->text(), "stabilna");
  ASSERT_TRUE(tab()->limits_note->isVisibleTo(tab()));
  const QString note = tab()->limits_note->text();
  EXPECT_TRUE(note.startsWith("Analiza zakłada, że u pozostaje w granicach [u_min, u_max]; ")) << note.toStdString();
  EXPECT_TRUE(note.contains("u = -1.25")) << note.toStdString();
  EXPECT_EQ(tab()->limits_note->accessibleName(), note);
  // Limits wide enough: no note.
  type_into(field(gui, "u_min:"), "-50");
  type_into(field(gui, "u_max:"), "50");
  click(button(gui, "Zastosuj regulator"));
  EXPECT_FALSE(tab()->limits_note->isVisibleTo(tab()));

  // A rest inside the limits, but a run spent mostly at one: 2y' + y = u
  // under kp 100 with u ≤ 1.2 climbs at the limit for 3.4 s of 5 s.
  set_plant("0.0", "2.0", "1.0", "1.0");
  type_into(field(gui, "Kp:"), "100");
  type_into(field(gui, "u_min:"), "-1.2");
  type_into(field(gui, "u_max:"), "1.2");
  click(button(gui, "Zastosuj regulator"));
  EXPECT_FALSE(tab()->limits_note->isVisibleTo(tab()));
  // "Start" also sets the tick timer going. The run is stepped by hand for 100 ticks of 0.05 s,
  // and the timer is then stopped so that no further ticks change the share of time spent at the
  // limit.
  click(button(gui, "Start"));
  for (int i = 0; i < 100; ++i) gui->driver()._step();
  tick_timer_of(gui).stop();
  plot_of(gui)->replot();
  // The note need not follow the redraw at once, so the test polls for up to 3 s.
  ASSERT_TRUE(wait_until([&] { return tab()->limits_note->isVisibleTo(tab()); }, 3000));
  EXPECT_TRUE(tab()->limits_note->text().contains("Nasycenie")) << tab()->limits_note->text().toStdString();
  click(button(gui, "Reset"));
  plot_of(gui)->replot();
  EXPECT_TRUE(wait_until([&] { return !tab()->limits_note->isVisibleTo(tab()); }, 3000)) << "no run, no figure";
}

TEST_F(AnalysisTabTest, PoleMapOnTheSPlane) {
  EXPECT_EQ(tab()->s_plane->accessibleName(), tab()->s_plane->text());
  EXPECT_FALSE(tab()->s_plane->isChecked());
  EXPECT_EQ(tab()->pole_map->plane(), PoleMap::Plane::Z);
  // dt 0.001: the start-up plant's λ = 0.999, beside the circle's edge.
  type_into(field(gui, "dt [s]:"), "0.001");
  click(button(gui, "Zastosuj regulator"));
  ASSERT_EQ(tab()->pole_map->simulated_graph()->dataCount(), 1);
  // e^(-0.001) is 0.9990005, only 5e-7 from the value given, so the tolerance cannot be made much
  // tighter.
  EXPECT_NEAR(tab()->pole_map->simulated_graph()->data()->at(0)->key, 0.999, 1e-6);
  click(tab()->s_plane);
  EXPECT_EQ(tab()->pole_map->plane(), PoleMap::Plane::S);
  EXPECT_EQ(tab()->pole_map->xAxis->label(), "Re s [1/s]");
  // ln(λ)/dt beside the model's own pole -1.
  ASSERT_EQ(tab()->pole_map->simulated_graph()->dataCount(), 1);
  EXPECT_NEAR(tab()->pole_map->simulated_graph()->data()->at(0)->key, -1.0, 1e-9);
  ASSERT_EQ(tab()->pole_map->exact_graph()->dataCount(), 1);
  // Tighter than for the simulated pole, since this value comes from the model and not through a
  // logarithm divided by a small dt.
  EXPECT_NEAR(tab()->pole_map->exact_graph()->data()->at(0)->key, -1.0, 1e-12);
  // In view once laid out with one unit as long on both axes, the pole and
  // the boundary alike.
  tabs_of(gui)->setCurrentWidget(tab());
  QCoreApplication::processEvents();
  tab()->pole_map->replot();
  QCustomPlot* map = tab()->pole_map;
  EXPECT_TRUE(map->xAxis->range().contains(-1.0)) << map->xAxis->range().lower << " " << map->xAxis->range().upper;
  EXPECT_TRUE(map->xAxis->range().contains(0.0)) << "the boundary in view";
  EXPECT_TRUE(map->yAxis->range().contains(0.0));
  // Units per pixel must agree on both axes, or angles and the damping they stand for would look
  // distorted. The tolerance scales with the range.
  EXPECT_NEAR(map->xAxis->range().size() / map->axisRect()->width(),
              map->yAxis->range().size() / map->axisRect()->height(), 1e-9 * map->xAxis->range().size());
  // A new loop keeps the plane chosen.
  click(check(gui, "Włącz regulator"));
  EXPECT_EQ(tab()->pole_map->plane(), PoleMap::Plane::S);
  EXPECT_EQ(tab()->pole_map->exact_graph()->dataCount(), 1);
  EXPECT_NEAR(tab()->pole_map->exact_graph()->data()->at(0)->key, -2.0, 1e-12) << "s + 2 with kp = 1";
  click(tab()->s_plane);
  EXPECT_EQ(tab()->pole_map->xAxis->label(), "Re λ");
}

// Two causes of an unstable simulation need different advice: a smaller dt cures the first, while
// in the second no step helps and only a smaller Kd does.
TEST_F(AnalysisTabTest, StepNoteBlamesKdOnlyWhenTheDerivativeIsTheCause) {
  struct Case {
    const char* preset;
    const char* kp;
    const char* kd;
    const char* says;
    bool blames_kd;
  };
  // The loop must be closed first, as an open one leaves the gains without effect.
  click(check(gui, "Włącz regulator"));
  for (const Case& t : {Case{"Inercyjny 1", "1e8", "0.0", "za duży", false},
                        Case{"Inercyjny 2", "1.0", "2.0", "przy każdym dt", true}}) {
    choose(list(gui, "Typ obiektu:"), t.preset);
    type_into(field(gui, "Kp:"), t.kp);
    type_into(field(gui, "Kd:"), t.kd);
    click(button(gui, "Zastosuj regulator"));
    ASSERT_TRUE(tab()->step_note->isVisibleTo(tab())) << t.kp;
    const QString note = tab()->step_note->text();
    EXPECT_TRUE(note.contains(t.says)) << note.toStdString();
    // Compares two truth values, so the advice about Kd must be present in the one case and absent
    // in the other.
    EXPECT_EQ(note.contains("Zmniejsz Kd."), t.blames_kd) << note.toStdString();
  }
}

// The rules beside "Dobierz nastawy": each method's result in the tab, the
// chosen variant written into the fields, and applied only by "Zastosuj
// regulator".
TEST_F(AnalysisTabTest, TuningRulesShowTheirVariantsAndWriteTheChosenOne) {
  QComboBox* methods = list(gui, "Metoda:");
  ASSERT_EQ(methods->count(), 6);
  // The order matters to the rest of the test, which picks the methods by their index here.
  const QStringList names{"Lokowanie biegunów", "Ziegler–Nichols (wzmocnienie krytyczne)",
                          "Eksperyment przekaźnikowy", "SIMC", "AMIGO", "Lambda (IMC)"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(methods->itemText(i), names[i]);
  EXPECT_EQ(methods->currentText(), "Lokowanie biegunów") << "today's tuning stays the first";
  EXPECT_FALSE(methods->toolTip().isEmpty());
  QComboBox* variants = list(gui, "Wariant:");
  QPushButton* write = button(gui, "Wpisz nastawy");
  EXPECT_FALSE(write->isEnabled()) << "nothing to write yet";
  auto result = [&] { return tab()->rule_result->text().toStdString(); };
  // The gains and the quick step's figures the tab must show for a variant.
  auto line_of = [](const regsim::RuleGains& rule, const regsim::RunSettings& settings, double duration) {
    const regsim::PidGains g = regsim::written_gains(rule.gains);
    return std::pair{with_filter(regsim::rule_gains_text({rule.variant, g}), g),
                     regsim::step_figures_text(regsim::quick_step(settings, g, duration))};
  };

  // Ziegler–Nichols from the exact critical gain of the simulated P loop.
  choose(list(gui, "Typ obiektu:"), "Oscylacyjny 1");
  choose(methods, names[1]);
  EXPECT_FALSE(tab()->settling_time.edit->isVisibleTo(tab())) << "only pole placement asks for a time";
  EXPECT_TRUE(variants->isVisibleTo(tab()));
  click(button(gui, "Dobierz nastawy"));
  const regsim::RunSettings& settings = gui->run().settings();
  // A damped second-order plant under continuous P control has no finite critical gain. One exists
  // here because u is held for a whole tick, so it depends on the step passed in.
  const regsim::CriticalSearch critical = regsim::critical_gain(settings.plant, 0.05, 0);
  ASSERT_TRUE(critical.point);
  // rfind with position 0 looks only at the start of the text, so a result of 0 means "begins
  // with"; the checks below use the same form.
  EXPECT_EQ(result().rfind("Ku = " + regsim::figure_text(critical.point->ku) +
                                ", Tu = " + regsim::figure_text(critical.point->tu, "s") + ": ",
                            0),
            0u)
      << result();
  EXPECT_EQ(tab()->rule_result->toolTip(), tab()->rule_result->text()) << "read whole where the field is narrow";
  const auto zn = regsim::ziegler_nichols(*critical.point);
  // The classic table, then its named variants from the same Ku and Tu.
  ASSERT_EQ(variants->count(), 6);
  EXPECT_EQ(variants->currentText(), "PID") << "the classic PID first";
  const auto named = regsim::ziegler_nichols_variants(*critical.point);
  // The named variants take places 3 to 5 in the list, behind the classic P, PI and PID at 0 to 2.
  for (int i = 0; i < 3; ++i) {
    choose(variants, variants->itemText(3 + i));
    const auto [gains, step] = line_of(named[static_cast<std::size_t>(i)], settings, 10 * critical.point->tu);
    EXPECT_EQ(field(gui, "Nastawy:")->text().toStdString(), gains);
  }
  EXPECT_EQ(variants->itemText(3), "Pessen");
  EXPECT_EQ(variants->itemText(4), "małe przeregulowanie");
  EXPECT_EQ(variants->itemText(5), "bez przeregulowania");
  for (int i = 0; i < 3; ++i) {
    choose(variants, variants->itemText(i));
    // The quick step lasts ten critical periods, so its length follows the plant and not a fixed
    // time.
    const auto [gains, step] = line_of(zn[static_cast<std::size_t>(i)], settings, 10 * critical.point->tu);
    EXPECT_EQ(field(gui, "Nastawy:")->text().toStdString(), gains);
    EXPECT_EQ(field(gui, "Skok:")->text().toStdString(), step);
  }
  EXPECT_EQ(variants->itemText(0), "P");
  EXPECT_EQ(variants->itemText(2), "PID");
  EXPECT_EQ(field(gui, "Kp:")->text(), "1.0") << "shown, not yet written";

  choose(variants, "PI");
  click(write);
  const regsim::PidGains pi_gains = regsim::written_gains(zn[1].gains);
  EXPECT_EQ(field(gui, "Kp:")->text().toStdString(), regsim::figure_text(pi_gains.kp));
  EXPECT_EQ(field(gui, "Ki:")->text().toStdString(), regsim::figure_text(pi_gains.ki));
  // PI has no derivative, yet Kd is written as zero, so that an earlier value in the field does
  // not turn the PI into a PID.
  EXPECT_EQ(field(gui, "Kd:")->text().toStdString(), regsim::figure_text(0.0));
  EXPECT_EQ(std::get<regsim::PIDController>(loop_of(gui).controller).kp, 1.0) << "not applied";
  EXPECT_TRUE(status().contains("Zastosuj regulator")) << status().toStdString();
  click(button(gui, "Zastosuj regulator"));
  EXPECT_EQ(std::get<regsim::PIDController>(loop_of(gui).controller).kp, pi_gains.kp);
  EXPECT_EQ(std::get<regsim::PIDController>(loop_of(gui).controller).ki, pi_gains.ki);

  // SIMC refuses the oscillatory plant and says why; nothing to write.
  choose(methods, names[3]);
  click(button(gui, "Dobierz nastawy"));
  EXPECT_EQ(result().rfind("SIMC: obiekt oscylacyjny", 0), 0u) << result();
  // The six variants of the method before must go, or the button could write gains that belong to
  // another rule.
  EXPECT_EQ(variants->count(), 0);
  EXPECT_FALSE(write->isEnabled());
  // On an inertial plant it fits the model and gives PI.
  choose(list(gui, "Typ obiektu:"), "Inercyjny 3");
  click(button(gui, "Dobierz nastawy"));
  // θ is the loop's dead time plus half a tick for the held output. Without dead time and with dt
  // = 0.05 s that is 0.025 s, so SIMC still has a delay to work with.
  EXPECT_EQ(result().rfind("Model: k = 0.6, τ1 = 0.5 s, θ = N·dt + dt/2", 0), 0u) << result();
  ASSERT_EQ(variants->count(), 1);
  EXPECT_EQ(field(gui, "Nastawy:")->text().left(9), "PI: Kp = ");
  EXPECT_TRUE(write->isEnabled());
  // The refusal said before is gone: this result is the status line's now.
  EXPECT_EQ(status().left(20), "Dobór nastaw (SIMC):") << status().toStdString();
  // Written but not applied, the gains leave the tab's figures those of the
  // loop in use, and the figures say so until "Zastosuj regulator".
  click(write);
  const QString note = "Dotyczy nastaw w użyciu, nie wpisanych; wpisane zatwierdza „Zastosuj regulator”.";
  EXPECT_TRUE(tab()->rho->toolTip().startsWith(note)) << tab()->rho->toolTip().toStdString();
  EXPECT_TRUE(tab()->gain_margin->toolTip().startsWith(note));
  click(button(gui, "Zastosuj regulator"));
  EXPECT_FALSE(tab()->rho->toolTip().startsWith(note));

  // The relay experiment needs an on/off cycle in the run.
  choose(methods, names[2]);
  click(button(gui, "Dobierz nastawy"));
  EXPECT_NE(result().find("nie ma jeszcze pełnego cyklu"), std::string::npos) << result();
  EXPECT_FALSE(write->isEnabled());
  choose(list(gui, "Typ:"), "Dwupozycyjny");
  // For pole placement this same type disables the button, so whether it is enabled depends on the
  // method as well as on the type.
  EXPECT_TRUE(button(gui, "Dobierz nastawy")->isEnabled()) << "the relay reads the on/off run";
  // A hysteresis band of ±0.1 around 0.3: on below 0.2, off above 0.4.
  type_into(field(gui, "x_min:"), "-0.1");
  type_into(field(gui, "x_max:"), "0.1");
  type_into(field(gui, "Baza:"), "0.3");
  click(button(gui, "Zastosuj regulator"));
  click(check(gui, "Włącz regulator"));
  click(button(gui, "Start"));
  // 400 ticks of 0.05 s make 20 s. With τ1 = 0.5 s each half of the cycle takes about 0.5 · ln 2 ≈
  // 0.35 s and a little more for the ticks, so the run holds many full cycles.
  for (int i = 0; i < 400; ++i) gui->driver()._step();
  tick_timer_of(gui).stop();
  click(button(gui, "Dobierz nastawy"));
  // The expected cycle is measured afresh from the samples of the same run; the 0.0 and 1.0 passed
  // on below are the controller's two output levels.
  regsim::LoopFigures figures;
  figures.follow(series_of(gui), regsim::LoopContext::of(loop_of(gui).controller, true));
  const regsim::FigureValues cycle = figures.values(series_of(gui));
  const regsim::CriticalSearch relay = regsim::relay_critical_point(cycle, 0.0, 1.0, 0.05);
  ASSERT_TRUE(relay.point);
  EXPECT_EQ(result().rfind(regsim::relay_text(*relay.point, cycle, 0.0, 1.0), 0), 0u) << result();
  ASSERT_EQ(variants->count(), 6);
  // Nothing was chosen in the list, so the classic PID is written, the third entry of the table.
  click(write);
  EXPECT_EQ(field(gui, "Kp:")->text().toStdString(),
            regsim::figure_text(regsim::written_gains(regsim::ziegler_nichols(*relay.point)[2].gains).kp));

  // Pole placement still writes at once, and shows its step too.
  choose(list(gui, "Typ:"), "PID");
  choose(methods, names[0]);
  EXPECT_TRUE(tab()->settling_time.edit->isVisibleTo(tab()));
  EXPECT_FALSE(variants->isVisibleTo(tab()));
  click(button(gui, "Dobierz nastawy"));
  EXPECT_EQ(result().rfind("Lokowanie biegunów dla czasu regulacji 5 s", 0), 0u) << result();
  // The line must quote the very Kp that now stands in the field, the one place where the result
  // and the written value could drift apart.
  EXPECT_EQ(field(gui, "Nastawy:")->text().toStdString().rfind("PI: Kp = " + field(gui, "Kp:")->text().toStdString() + ",", 0),
            0u)
      << field(gui, "Nastawy:")->text().toStdString();
  EXPECT_NE(field(gui, "Skok:")->text(), "—");
}

// The tab describes the loop as simulated: N whole ticks of dead time.
TEST_F(AnalysisTabTest, DeadTimeOfTheLoopInUseIsAnalysed) {
  choose(list(gui, "Typ obiektu:"), "Inercyjny 3");
  // 0.52 s is 10.4 ticks of 0.05 s. The loop keeps 10, and the analysis must speak of 0.5 s and
  // not of the typed 0.52 s.
  type_into(field(gui, "Opóźnienie [s]:"), "0.52");
  type_into(field(gui, "Kp:"), "2.0");
  type_into(field(gui, "Ki:"), "1.0");
  click(check(gui, "Włącz regulator"));
  EXPECT_EQ(tab()->continuous_verdict->text(), "stabilna") << "typed, not applied";
  click(button(gui, "Zastosuj regulator"));
  ASSERT_EQ(loop_of(gui).delay_ticks, 10u);
  expect_shows_the_loop_in_use();
  // Dead time puts e^(-sτ) into the characteristic equation, which then has infinitely many roots,
  // so the verdict rests on the Nyquist criterion and not on a list of poles.
  EXPECT_TRUE(tab()->continuous_verdict->text().contains("Nyquista")) << tab()->continuous_verdict->text().toStdString();
  EXPECT_TRUE(tab()->continuous_verdict->text().contains("τ = N·dt = 10·dt = 0.5 s"))
      << tab()->continuous_verdict->text().toStdString();
  EXPECT_EQ(tab()->pole_map->simulated_graph()->dataCount(), 12) << "y, the integral and ten past outputs";
}

}  // namespace

// The gain-margin label was drawn half outside its panel in a narrow
// window: it must lie whole inside the panel at any width, naming the
// margin in full where there is room and by its number where there is not.
TEST(BodeMarginLabel, StaysInsideItsPanelAtEveryWidth) {
  // 1.2·e^(-0.5 s)/(s + 2) under P control: the phase crosses -180° in the
  // middle of the plotted span.
  const regsim::LoopAnalysis analysis =
      regsim::analyze_loop({0.0, 1.0, 2.0, 1.2}, 0.05, regsim::PIDController(1.0, 0.0, 0.0, -50.0, 50.0), true, 10);
  // Ten ticks of 0.05 s give the 0.5 s. The phase reaches -180° at ω ≈ 4.06, where |L| = 1.2/√(ω²
  // + 4) ≈ 0.265, hence the 11.53 dB looked for below.
  ASSERT_TRUE(analysis.gain_margin && analysis.gain_margin->frequency);
  // A plot width and whether the label is expected to carry its full wording there.
  struct Width {
    int pixels;
    bool in_full;
  };
  for (const Width w : {Width{200, false}, Width{900, true}}) {
    BodePlot plot;
    plot.resize(w.pixels, 300);
    plot.show();
    plot.show_loop(analysis);
    // Drawn at once and not queued, because the label's pixel positions are read straight
    // afterwards and are settled only by a finished replot.
    plot.replot(QCustomPlot::rpImmediateRefresh);
    QCPItemText* label = nullptr;
    // The label is found among the plot's items by its present text, which may be the long or the
    // short wording.
    for (int i = 0; i < plot.itemCount(); ++i) {
      auto* text = qobject_cast<QCPItemText*>(plot.item(i));
      if (text && text->text() == plot.gain_margin_label()) label = text;
    }
    ASSERT_NE(label, nullptr) << w.pixels;
    const QRect panel = plot.axisRect(0)->rect();
    const QPointF left = label->topLeft->pixelPosition();
    const QPointF right = label->bottomRight->pixelPosition();
    EXPECT_GE(left.x(), panel.left()) << w.pixels << " px: " << label->text().toStdString();
    // QRect::right() is the last pixel inside the panel, one less than left plus width, so the
    // true edge lies at right() + 1.
    EXPECT_LE(right.x(), panel.right() + 1) << w.pixels << " px: " << label->text().toStdString();
    EXPECT_EQ(label->text().startsWith("Zapas wzmocnienia"), w.in_full) << label->text().toStdString();
    // The number must survive the shortening: at 200 pixels only the words in front of it may go.
    EXPECT_TRUE(label->text().contains("11.53 dB")) << label->text().toStdString();
  }
}
