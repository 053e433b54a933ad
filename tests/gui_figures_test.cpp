// The quality figures frame, the saturation bands of the u panel and the
// divergence notice, driven through the window.
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <cmath>

#include "gui_fixture.h"
#include "window/loop_quality_monitor.h"
#include "analysis/loop_rest.h"
#include "window/quality_figures_frame.h"
#include "plot/saturation_shading.h"

namespace {

using Figure = QualityFiguresFrame::Figure;

class FiguresTest : public GuiTest {
 public:
  QString shown(Figure f) const { return figures_frame_of(gui)->field(f)->text(); }

  // "Oscylacyjny 1", PID 2 / 1 / 0.1 with the given upper limit, constant
  // setpoint 1, loop closed.
  void set_up_pid_loop(const QString& u_max = "50.0") {
    choose(list(gui, "Typ obiektu:"), "Oscylacyjny 1");
    type_into(field(gui, "Kp:"), "2.0");
    type_into(field(gui, "Ki:"), "1.0");
    type_into(field(gui, "Kd:"), "0.1");
    type_into(field(gui, "u_max:"), u_max);
    type_into(field(gui, "Baza:"), "1.0");
    click(button(gui, "Zastosuj regulator"));
    click(check(gui, "Włącz regulator"));
  }

  // Start, then `ticks` more ticks at once instead of in real time.
  void run(int ticks) {
    click(button(gui, "Start"));
    more(ticks);
  }
  void more(int ticks) {
    for (int i = 0; i < ticks; ++i) gui->driver()._step();
    tick_timer_of(gui).stop();
    repaint();
  }
  // The figures are followed just before the plot is painted; their texts
  // follow within a fifth of a second.
  void repaint() {
    plot_of(gui)->replot();
    ASSERT_TRUE(wait_until([&] { return !quality_monitor_of(gui)->texts_pending(); }, 2000));
  }

  // The figures of the present series, worked out afresh.
  regsim::FigureValues fresh_figures(bool closed) const {
    regsim::LoopFigures figures;
    const auto context = regsim::loop_context(gui->run(), closed);
    figures.follow(series_of(gui), context);
    return figures.values(series_of(gui));
  }

  void expect_shown(const regsim::FigureValues& v) const {
    const auto text = [](const std::string& s) { return QString::fromStdString(s); };
    EXPECT_EQ(shown(Figure::Overshoot), text(regsim::figure_text(v.overshoot, "%")));
    EXPECT_EQ(shown(Figure::RiseTime), text(regsim::figure_text(v.rise_time, "s")));
    EXPECT_EQ(shown(Figure::SettlingTime), text(regsim::figure_text(v.settling_time, "s")));
    EXPECT_EQ(shown(Figure::SteadyError), text(regsim::figure_text(v.steady_error)));
    EXPECT_EQ(shown(Figure::Saturation), text(regsim::figure_text(v.saturation, "%")));
    EXPECT_EQ(shown(Figure::IAE), text(regsim::figure_text(v.iae)));
    EXPECT_EQ(shown(Figure::ISE), text(regsim::figure_text(v.ise)));
    EXPECT_EQ(shown(Figure::Switches), text(regsim::count_text(v.switches)));
    EXPECT_EQ(shown(Figure::CyclePeriod), text(regsim::figure_text(v.cycle_period, "s")));
    EXPECT_EQ(shown(Figure::CycleAmplitude), text(regsim::figure_text(v.cycle_amplitude)));
    EXPECT_EQ(shown(Figure::LoadDeviation), text(regsim::figure_text(v.load_deviation)));
    EXPECT_EQ(shown(Figure::RecoveryTime), text(regsim::figure_text(v.recovery_time, "s")));
  }

  void expect_all_undefined() const {
    for (int i = 0; i < QualityFiguresFrame::kFigures; ++i) {
      EXPECT_EQ(shown(static_cast<Figure>(i)), "—") << QualityFiguresFrame::label_of(static_cast<Figure>(i)).toStdString();
    }
  }
};

TEST_F(FiguresTest, FrameSitsBetweenSwitchesAndPlotWithNamedFields) {
  QGroupBox* frame = figures_frame_of(gui);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->title(), "Wskaźniki jakości");
  QGroupBox* switches = nullptr;
  for (auto* box : gui->findChildren<QGroupBox*>()) {
    if (box->title() == "Widoczne wykresy i odczyt") switches = box;
  }
  ASSERT_NE(switches, nullptr);
  const auto top_of = [](QWidget* w) { return w->mapTo(w->window(), QPoint(0, 0)).y(); };
  EXPECT_LT(top_of(switches), top_of(frame));
  EXPECT_LT(top_of(frame), top_of(plot_of(gui)));
  EXPECT_TRUE(frame->isVisible());

  const QStringList labels{"Przeregulowanie:", "Czas narastania:", "Czas regulacji:", "Uchyb ustalony:",
                           "Nasycenie:",       "IAE:",             "ISE:",            "Przełączenia:",
                           "Okres cyklu:",     "Amplituda cyklu:", "Odchyłka maks.:", "Czas powrotu:"};
  QStringList seen;
  for (auto* label : frame->findChildren<QLabel*>()) {
    auto* field = qobject_cast<QLineEdit*>(label->buddy());
    ASSERT_NE(field, nullptr) << label->text().toStdString();
    EXPECT_EQ(field->accessibleName(), label->text());
    EXPECT_TRUE(field->isReadOnly());
    // The load step's figures take the place of the setpoint step's only
    // once a load step has acted.
    const bool load_figure = label->text() == "Odchyłka maks.:" || label->text() == "Czas powrotu:";
    EXPECT_EQ(field->isVisible(), !load_figure) << label->text().toStdString();
    EXPECT_EQ(label->isVisible(), !load_figure) << label->text().toStdString();
    seen << label->text();
  }
  EXPECT_EQ(seen, labels);
  // Two rows fit beside the left column: the window keeps its width.
  EXPECT_LE(root->minimumSizeHint().width(), 1100);
  expect_all_undefined();
}

TEST_F(FiguresTest, FiguresFollowAClosedLoopStep) {
  set_up_pid_loop();
  run(100);  // 5 s
  const regsim::FigureValues early = fresh_figures(true);
  expect_shown(early);
  ASSERT_TRUE(early.overshoot);
  EXPECT_GT(*early.overshoot, 0.0) << "the oscillatory plant overshoots";
  EXPECT_TRUE(shown(Figure::Overshoot).endsWith(" %"));
  EXPECT_TRUE(shown(Figure::RiseTime).contains(QRegularExpression("^[0-9.]+ s$"))) << shown(Figure::RiseTime).toStdString();
  EXPECT_EQ(shown(Figure::Saturation), "0 %") << "the limits of ±50 are never reached";
  for (Figure f : {Figure::Switches, Figure::CyclePeriod, Figure::CycleAmplitude}) EXPECT_EQ(shown(f), "—");

  more(320);  // past 20 s: the window drops the oldest samples
  const regsim::FigureValues late = fresh_figures(true);
  EXPECT_EQ(shown(Figure::IAE), QString::fromStdString(regsim::figure_text(late.iae)));
  EXPECT_NE(late.iae, early.iae);
  // The window of 20 s has dropped the start sample, the one before the
  // step, yet no newer step has come: the figures still describe that one,
  // settled by now on the loop's own rest, y = SP.
  EXPECT_EQ(shown(Figure::Overshoot), QString::fromStdString(regsim::figure_text(early.overshoot, "%")));
  EXPECT_EQ(shown(Figure::SteadyError), "0");
}

// The frame says why the settling figures are missing while the output is
// on its way, and shows the load step's figures in their place once it acts.
TEST_F(FiguresTest, MovingResponseSaysSoAndALoadStepTakesThePlaceOfTheStep) {
  set_up_pid_loop();
  click(check(gui, "Zakłócenie obciążenia"));
  type_into(field(gui, "Skok obciążenia:"), "0.5");
  type_into(field(gui, "od t [s]:"), "30");
  run(20);  // 1 s: the oscillatory loop is still swinging
  EXPECT_EQ(shown(Figure::SettlingTime), "—");
  EXPECT_EQ(figures_frame_of(gui)->field(Figure::SettlingTime)->toolTip(), "odpowiedź jeszcze się nie ustaliła");
  EXPECT_EQ(figures_frame_of(gui)->field(Figure::SteadyError)->toolTip(), "odpowiedź jeszcze się nie ustaliła");
  EXPECT_FALSE(figures_frame_of(gui)->field(Figure::LoadDeviation)->isVisible());
  more(560);  // 29 s: settled on y = SP before the load comes
  EXPECT_NE(shown(Figure::SettlingTime), "—");
  EXPECT_EQ(figures_frame_of(gui)->field(Figure::SettlingTime)->toolTip(),
            QualityFiguresFrame::tip_of(Figure::SettlingTime));
  more(100);  // 34 s: the load acted at 30 s
  EXPECT_TRUE(figures_frame_of(gui)->field(Figure::LoadDeviation)->isVisible());
  EXPECT_FALSE(figures_frame_of(gui)->field(Figure::SettlingTime)->isVisible());
  expect_shown(fresh_figures(true));
  EXPECT_NE(shown(Figure::LoadDeviation), "—");
}

TEST_F(FiguresTest, UndefinedFiguresShowDash) {
  // Open loop (the switch is clear at start-up), sine setpoint: no step held
  // for two samples, no controller figures.
  choose(list(gui, "Typ SP:"), "Sinusoidalna");
  run(20);
  for (Figure f : {Figure::Overshoot, Figure::RiseTime, Figure::SettlingTime, Figure::SteadyError,
                   Figure::Saturation, Figure::Switches, Figure::CyclePeriod, Figure::CycleAmplitude}) {
    EXPECT_EQ(shown(f), "—") << QualityFiguresFrame::label_of(f).toStdString();
  }
  EXPECT_NE(shown(Figure::IAE), "—");
  click(button(gui, "Reset"));
  repaint();
  expect_all_undefined();
}

TEST_F(FiguresTest, OnOffCycleFigures) {
  choose(list(gui, "Typ obiektu:"), "Oscylacyjny 1");
  choose(list(gui, "Typ:"), "Dwupozycyjny");
  // On below 0.4, off above 0.6: the plant would settle at 1 if left on.
  type_into(field(gui, "x_min:"), "-0.1");
  type_into(field(gui, "x_max:"), "0.1");
  type_into(field(gui, "Baza:"), "0.5");
  click(button(gui, "Zastosuj regulator"));
  click(check(gui, "Włącz regulator"));
  run(600);
  const regsim::FigureValues v = fresh_figures(true);
  expect_shown(v);
  ASSERT_TRUE(v.switches);
  EXPECT_GT(*v.switches, 4u);
  EXPECT_TRUE(shown(Figure::CyclePeriod).endsWith(" s"));
  EXPECT_EQ(shown(Figure::Saturation), "—");
}

struct ShadingCase {
  const char* name;
  const char* controller;
  const char* u_max;
  bool closed;
  bool shaded;
};

void PrintTo(const ShadingCase& c, std::ostream* os) { *os << c.name; }

class Shading : public FiguresTest, public ::testing::WithParamInterface<ShadingCase> {};

TEST_P(Shading, OnlyAPidAtItsLimit) {
  const ShadingCase& c = GetParam();
  choose(list(gui, "Typ obiektu:"), "Oscylacyjny 1");
  choose(list(gui, "Typ:"), c.controller);
  type_into(field(gui, "Kp:"), "2.0");
  type_into(field(gui, "Ki:"), "1.0");
  type_into(field(gui, "Kd:"), "0.1");
  type_into(field(gui, "u_max:"), c.u_max);
  type_into(field(gui, "Baza:"), "1.0");
  click(button(gui, "Zastosuj regulator"));
  if (c.closed) click(check(gui, "Włącz regulator"));
  click(check(gui, "u"));
  run(200);
  SaturationShading* shading = quality_monitor_of(gui)->shading();
  ASSERT_NE(shading, nullptr) << "the u panel carries the bands";
  EXPECT_EQ(shading->panel(), plot_of(gui)->panel_rect("u"));
  EXPECT_EQ(!shading->bands().empty(), c.shaded);
  if (!c.shaded) return;

  // The first band is painted behind the line, and the time after it is not.
  QCPAxisRect* panel = plot_of(gui)->panel_rect("u");
  QCPAxis* time = panel->axis(QCPAxis::atBottom);
  const regsim::TimeBand band = shading->bands().front();
  ASSERT_LT(band.end, series_of(gui).t_data().back() - 1.0) << "the PID leaves its limit";
  const QImage image = plot_of(gui)->grab().toImage();
  const qreal ratio = image.devicePixelRatio();
  const auto band_pixels = [&](double t) {
    const int x = static_cast<int>(time->coordToPixel(t) * ratio);
    int count = 0;
    for (int y = panel->top() + 2; y < panel->bottom() - 2; ++y) {
      const QColor pixel = image.pixelColor(x, static_cast<int>(y * ratio));
      if (pixel.red() > 250 && std::abs(pixel.green() - 232) <= 4 && std::abs(pixel.blue() - 201) <= 4) ++count;
    }
    return count;
  };
  EXPECT_GT(band_pixels((band.begin + band.end) / 2), panel->height() / 2);
  EXPECT_EQ(band_pixels(series_of(gui).t_data().back() - 0.5), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Loops, Shading,
    ::testing::Values(ShadingCase{"pid_at_limit", "PID", "1.5", true, true},
                      ShadingCase{"pid_within_limits", "PID", "50.0", true, false},
                      ShadingCase{"pid_open_loop", "PID", "1.5", false, false},
                      ShadingCase{"two_position", "Dwupozycyjny", "1.5", true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FiguresTest, SaturationFigureCountsTheTimeAtTheLimit) {
  set_up_pid_loop("1.5");
  click(check(gui, "u"));
  run(200);
  const regsim::FigureValues v = fresh_figures(true);
  expect_shown(v);
  ASSERT_TRUE(v.saturation);
  EXPECT_GT(*v.saturation, 0.0);
  EXPECT_LT(*v.saturation, 100.0);
}

TEST_F(FiguresTest, DivergenceIsToldOnceUntilResetOrStart) {
  type_into(field(gui, "a:    "), "0.01");
  type_into(field(gui, "b:    "), "1");
  type_into(field(gui, "c:    "), "1");
  type_into(field(gui, "dt [s]:"), "0.05");
  type_into(field(gui, "Baza:"), "1.0");  // a plant at rest with no input would stay at rest
  click(button(gui, "Zastosuj regulator"));
  click(button(gui, "Start"));
  tick_timer_of(gui).stop();
  const QString message = LoopQualityMonitor::divergence_message();
  EXPECT_EQ(message, "Wyjście obiektu rośnie bez ograniczeń (niestabilny układ lub za duży krok dt).");
  int ticks = 0;
  while (status() != message && ticks < 2000) {
    gui->driver()._step();
    ++ticks;
  }
  tick_timer_of(gui).stop();
  ASSERT_EQ(status(), message) << "after " << ticks << " ticks, y = " << series_of(gui).y_data().back();
  EXPECT_TRUE(regsim::output_diverged(series_of(gui).y_data().back()));
  EXPECT_TRUE(is_running(gui)) << "the run goes on";

  // Once: another message over it is not replaced by the notice again.
  root->statusBar()->showMessage("inny komunikat");
  for (int i = 0; i < 20; ++i) gui->driver()._step();
  tick_timer_of(gui).stop();
  EXPECT_EQ(status(), "inny komunikat");

  // Reset takes the notice away, saying what it keeps, and allows it again.
  root->statusBar()->showMessage(message);
  click(button(gui, "Reset"));
  EXPECT_TRUE(status().startsWith("Reset: usunięto próbki;")) << status().toStdString();
  type_into(field(gui, "a:    "), "0.01");
  click(button(gui, "Zastosuj regulator"));  // a plant at rest again
  click(button(gui, "Start"));
  tick_timer_of(gui).stop();
  // Start may say the loop is unstable, but not that it has diverged.
  EXPECT_FALSE(status().contains(message)) << status().toStdString();
  for (int i = 0; i < ticks; ++i) gui->driver()._step();
  tick_timer_of(gui).stop();
  EXPECT_EQ(status(), message);
}

TEST_F(FiguresTest, FirstSampleThatIsNotFiniteIsNamed) {
  // y' = 100·y + u runs past every double within a few hundred ticks.
  type_into(field(gui, "a:    "), "0.0");
  type_into(field(gui, "b:    "), "1.0");
  type_into(field(gui, "c:    "), "-100");
  type_into(field(gui, "Baza:"), "1.0");
  click(button(gui, "Zastosuj regulator"));
  // The same run, outside the window: which sample overflows first, and when.
  regsim::ControlSystem loop(regsim::PIDController(1, 0, 0, -50, 50), {0.0, 1.0, -100.0, 1.0}, 0.05);
  double t = 0.0;
  std::uint64_t number = 1;  // the start sample is the first
  regsim::LoopOutput out{};
  do {
    t += 0.05;
    ++number;
    out = loop.step(1.0, 0.0, true);
  } while (std::isfinite(out.y) && number < 10000);
  ASSERT_FALSE(std::isfinite(out.y));
  const QString expected = QString("Pierwsza próbka przebiegu z wartością nieskończoną lub nieokreśloną: nr %1, "
                                   "t = %2 s (y = inf, e = -inf).")
                               .arg(number)
                               .arg(t, 0, 'f', 2);

  click(button(gui, "Start"));
  tick_timer_of(gui).stop();
  for (std::uint64_t i = 2; i < number + 20; ++i) gui->driver()._step();
  tick_timer_of(gui).stop();
  EXPECT_EQ(status(), expected);
  // Reset ends the run the notice spoke of; the line says what Reset kept.
  click(button(gui, "Reset"));
  EXPECT_TRUE(status().startsWith("Reset: usunięto próbki;")) << status().toStdString();
}

}  // namespace
