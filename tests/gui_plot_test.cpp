// The plot canvas and the pointer readout, driven through the real canvas.
#include <QCheckBox>
#include <QMouseEvent>
#include <clocale>
#include <cmath>

#include "gui_fixture.h"
#include "plot/plot_range.h"
#include "plot/readout.h"

namespace {

using Line = PlotView::Line;

// One combination of the four line switches and the layout it must give. The y panel belongs to
// two lines: in "sp_only" y is off and SP alone still brings it up, so panels follows from the
// switches but isn't a copy of them.
struct PanelCase {
  const char* name;
  bool y, u, e, sp;
  QStringList panels;
  QStringList y_legend;  // lines of the y panel, in legend order
  const char* bottom;    // panel that carries "t [s]"
};

// GoogleTest finds this overload through the argument's type and prints the case by its name in
// messages, instead of dumping the bytes of the struct.
void PrintTo(const PanelCase& c, std::ostream* os) { *os << c.name; }

class Panels : public GuiTest, public ::testing::WithParamInterface<PanelCase> {};

TEST_P(Panels, SwitchesGiveTheirPanels) {
  const PanelCase& c = GetParam();
  // Clicks, so each switch runs _redraw.
  set_switches(c.y, c.u, c.e, c.sp);
  // The lists compare in order, so the right panels in the wrong order fail here too.
  EXPECT_EQ(gui->plots()._active_axes(), c.panels);
  // The loop below visits just the expected rows. This count is what catches a panel left over
  // from an earlier set of switches, and with "none" it is the check that the layout is empty.
  EXPECT_EQ(plot_of(gui)->plotLayout()->elementCount(), c.panels.size());
  for (int row = 0; row < c.panels.size(); ++row) {
    QCPAxisRect* rect = plot_of(gui)->panel_rect(c.panels[row]);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(plot_of(gui)->plotLayout()->element(row, 0), rect) << "panels stack y, u, e from the top";
    EXPECT_EQ(rect->axis(QCPAxis::atLeft)->label(), c.panels[row]);
    EXPECT_TRUE(rect->axis(QCPAxis::atLeft)->grid()->visible());
    // Stacked panels share one time label: the lowest panel carries it and those above must have
    // an empty one. With y, u and e shown, "t [s]" stands under e alone.
    EXPECT_EQ(rect->axis(QCPAxis::atBottom)->label(), c.panels[row] == c.bottom ? "t [s]" : "");
  }
  if (c.panels.contains("y")) {
    EXPECT_EQ(legend_names(plot_of(gui)->panel_rect("y")), c.y_legend);
  }
  // A line that is switched off has no graph at all, rather than a hidden one, so callers of
  // graph() must be ready for a null pointer.
  EXPECT_EQ(plot_of(gui)->graph(Line::Y) != nullptr, c.y);
  EXPECT_EQ(plot_of(gui)->graph(Line::SP) != nullptr, c.sp);
  EXPECT_EQ(plot_of(gui)->graph(Line::U) != nullptr, c.u);
  EXPECT_EQ(plot_of(gui)->graph(Line::E) != nullptr, c.e);
}

INSTANTIATE_TEST_SUITE_P(
    Sets, Panels,
    ::testing::Values(PanelCase{"start_up", true, false, false, true, {"y"}, {"y", "SP"}, "y"},
                      PanelCase{"u_on", true, true, false, true, {"y", "u"}, {"y", "SP"}, "u"},
                      PanelCase{"e_alone", false, false, true, false, {"e"}, {}, "e"},
                      PanelCase{"sp_only", false, false, false, true, {"y"}, {"SP"}, "y"},
                      PanelCase{"y_only", true, false, false, false, {"y"}, {"y"}, "y"},
                      PanelCase{"all", true, true, true, true, {"y", "u", "e"}, {"y", "SP"}, "e"},
                      PanelCase{"u_and_e", false, true, true, false, {"u", "e"}, {}, "e"},
                      PanelCase{"none", false, false, false, false, {}, {}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Relies on y and SP being on in a new window: two clicks add u and e, and then all four graphs
// exist and can be dereferenced.
TEST_F(GuiTest, PanelStylesAndAlignedMargins) {
  click(check(gui, "u"));
  click(check(gui, "e"));
  EXPECT_EQ(plot_of(gui)->graph(Line::Y)->pen().color(), QColor(31, 119, 180));
  EXPECT_EQ(plot_of(gui)->graph(Line::Y)->pen().style(), Qt::SolidLine);
  EXPECT_EQ(plot_of(gui)->graph(Line::SP)->pen().style(), Qt::DashLine);
  EXPECT_EQ(plot_of(gui)->graph(Line::SP)->pen().color(), QColor(Qt::black));
  EXPECT_EQ(plot_of(gui)->graph(Line::U)->pen().color().red(), 214);
  EXPECT_EQ(plot_of(gui)->graph(Line::E)->pen().color().green(), 160);
  // Margins are worked out during a replot, so the panel edges are compared after one. Each
  // panel's tick labels have their own width, and equal left edges show that the margins are
  // shared.
  plot_of(gui)->replot();
  const int left = plot_of(gui)->panel_rect("y")->left();
  EXPECT_EQ(plot_of(gui)->panel_rect("u")->left(), left);
  EXPECT_EQ(plot_of(gui)->panel_rect("e")->left(), left);
}

// With fewer samples than pixel columns every drawable sample is drawn, in
// order, and a nan point stands for each run of samples that cannot be drawn
// between two that can. The lines pick their points when drawn: repaint first.
void expect_lines_match_series(const ControlSystemGUI& g) {
  plot_of(&g)->replot();
  const std::pair<Line, const std::deque<double>*> lines[] = {{Line::Y, &series_of(&g).y_data()},
                                                              {Line::SP, &series_of(&g).sp_data()},
                                                              {Line::U, &series_of(&g).u_data()},
                                                              {Line::E, &series_of(&g).e_data()}};
  // A line without a graph is skipped, so a test that wants u and e compared has to switch them on
  // first.
  for (const auto& [line, data] : lines) {
    QCPGraph* graph = plot_of(&g)->graph(line);
    if (!graph) continue;
    std::vector<std::pair<double, double>> want;
    bool broken = false;
    for (std::size_t i = 0; i < series_of(&g).size(); ++i) {
      const double t = series_of(&g).t_data()[i];
      const double v = (*data)[i];
      // A sample needs both a usable time and a usable value. Values nan, 1, nan, nan, 2, nan at
      // times 0 to 5 give the points (1, 1), (1, nan), (4, 2): one break for the inner run, none
      // for the runs at either end.
      if (!regsim::plottable(t) || !regsim::plottable(v)) {
        broken = true;
        continue;
      }
      // The break takes the time of the last drawn sample, because the time of the skipped one may
      // itself be nan.
      if (broken && !want.empty()) want.emplace_back(want.back().first, std::nan(""));
      want.emplace_back(t, v);
      broken = false;
    }
    // The sizes must agree before the walk below, which advances the graph's iterator once per
    // expected point and would otherwise run past the end. A failed ASSERT here leaves this
    // helper, not the calling test.
    ASSERT_EQ(static_cast<std::size_t>(graph->data()->size()), want.size());
    auto it = graph->data()->constBegin();
    for (std::size_t k = 0; k < want.size(); ++k, ++it) {
      ASSERT_EQ(it->key, want[k].first) << k;
      // nan never equals nan, so a break is recognised with isnan and the other points by exact
      // equality.
      if (std::isnan(want[k].second)) {
        ASSERT_TRUE(std::isnan(it->value)) << k;
      } else {
        ASSERT_EQ(it->value, want[k].second) << k;
      }
    }
  }
}

TEST_F(GuiTest, PlottedDataFollowsSeriesThroughTicksTrimAndReset) {
  // Together with y and SP, which are on already, this gives the helper all four lines to compare.
  for (QCheckBox* box : {check(gui, "u"), check(gui, "e")}) click(box);
  click(check(gui, "Włącz regulator"));
  choose(list(gui, "Typ SP:"), "Schodkowa");
  type_into(field(gui, "Częstotliwość:"), "2");
  type_into(field(gui, "dt [s]:"), "0.05");
  type_into(field(gui, "Okno [s]:"), "1.0");
  click(button(gui, "Start"));
  tick_timer_of(gui).stop();
  expect_lines_match_series(*gui);
  for (int i = 0; i < 60; ++i) {
    gui->driver()._step();
    // The timer is stopped after each step, so ticks come from this loop alone and their number
    // doesn't depend on the machine's speed.
    tick_timer_of(gui).stop();
    if (i % 7 == 0) expect_lines_match_series(*gui);
  }
  // Sixty ticks of 0.05 s cover 3 s, of which a 1 s window holds about 20 samples. The limit of 30
  // leaves slack at the edges yet is far below the 60 or so recorded.
  EXPECT_LT(series_of(gui).size(), 30u) << "the window dropped samples";
  expect_lines_match_series(*gui);
  // Read just before Reset, so an equal count afterwards means that the lines were emptied on the
  // panels already there.
  const std::size_t rebuilds = plot_of(gui)->rebuild_count();
  click(button(gui, "Reset"));
  expect_lines_match_series(*gui);
  EXPECT_EQ(plot_of(gui)->graph(Line::Y)->data()->size(), 0);
  EXPECT_EQ(plot_of(gui)->rebuild_count(), rebuilds) << "ticks and Reset update lines, switches rebuild panels";
}

TEST_F(GuiTest, ManyTicksBetweenRepaintsCostOneRepaint) {
  int repaints = 0;
  QObject::connect(plot_of(gui), &QCustomPlot::afterReplot, [&] { ++repaints; });
  // Repaints still pending from the window's set-up are let through first and the counter is then
  // cleared. In the other order they would be counted as the run's own.
  QCoreApplication::processEvents();
  repaints = 0;
  slow_ticks();
  click(button(gui, "Start"));
  tick_timer_of(gui).stop();
  // No events are processed inside this loop, so a repaint that a tick asks for stays pending, and
  // a hundred requests have to merge into one.
  for (int i = 0; i < 100; ++i) gui->driver()._step();
  tick_timer_of(gui).stop();
  EXPECT_EQ(repaints, 0) << "ticks only ask for a repaint";
  ASSERT_TRUE(wait_until([&] { return repaints > 0; }));
  // Waits on after the first repaint, so that a second one still queued would show up in the
  // count.
  QTest::qWait(50);
  EXPECT_EQ(repaints, 1);
}

// A long run in a full window must not let the plotted lines hoard storage:
// they hold a few points per pixel column, however many samples are kept.
TEST_F(GuiTest, PlottedLinesStayCloseToKeptSamples) {
  for (QCheckBox* box : {check(gui, "u"), check(gui, "e")}) click(box);
  type_into(field(gui, "dt [s]:"), "0.001");
  type_into(field(gui, "Okno [s]:"), "5");
  click(button(gui, "Start"));
  tick_timer_of(gui).stop();
  qsizetype most_reserved = 0;
  for (int i = 0; i < 30000; ++i) {
    gui->driver()._step();
    // The 5 s window is full after about 5000 ticks of 0.001 s. Measuring at ticks 10000, 15000,
    // 20000 and 25000 therefore sees a window that trims all the time, and the largest reading is
    // kept.
    if (i > 6000 && i % 5000 == 0) {
      plot_of(gui)->replot();
      most_reserved = std::max(most_reserved, plot_of(gui)->reserved_points());
    }
  }
  tick_timer_of(gui).stop();
  const auto kept = static_cast<qsizetype>(series_of(gui).size());
  ASSERT_GE(kept, 5000);
  const int width = plot_of(gui)->panel_rect("y")->width();
  // At a width of 600 the four lines together must reserve more than 1200 points and at most 16 *
  // 602 = 9632, while 5000 kept samples would mean 20000. The lower bound keeps the upper one from
  // passing on lines that were never drawn.
  EXPECT_GT(most_reserved, 4 * width / 2) << "every line is drawn";
  EXPECT_LE(most_reserved, 4 * 4 * (width + 2)) << "points for 4 lines of " << kept << " samples";
}

// A line that swings across its panel in every pixel column is a band of
// upright strokes and is drawn without smoothing; a calm line keeps it, even
// with many samples per pixel column.
TEST_F(GuiTest, OnlyLinesSwingingInEveryColumnLoseTheirSmoothing) {
  struct Case {
    const char* frequency;
    bool band;
  };
  // Both cases fill the 20 s window with 20000 ticks of 0.001 s, so the number of samples per
  // pixel column is the same and the frequency alone decides the outcome.
  for (const Case c : {Case{"0.1", false}, Case{"45", true}}) {
    SCOPED_TRACE(c.frequency);
    // Empties the series, so that the calm samples of the first case aren't part of the second.
    click(button(gui, "Reset"));
    choose(list(gui, "Typ SP:"), "Sinusoidalna");
    type_into(field(gui, "Częstotliwość:"), c.frequency);
    type_into(field(gui, "dt [s]:"), "0.001");
    type_into(field(gui, "Okno [s]:"), "20");
    click(button(gui, "Start"));
    tick_timer_of(gui).stop();
    for (int i = 0; i < 20000; ++i) gui->driver()._step();
    tick_timer_of(gui).stop();
    plot_of(gui)->replot(QCustomPlot::rpImmediateRefresh);
    EXPECT_EQ(plot_of(gui)->graph(Line::SP)->drawn_as_band(), c.band);
  }
}

TEST_F(GuiTest, DivergingPlantKeepsAxesFiniteAndWindowResponsive) {
  type_into(field(gui, "a:    "), "0.01");  // stiff: RK4 at dt 0.05 is unstable
  type_into(field(gui, "dt [s]:"), "0.05");
  // A window this long trims nothing: the finite start and the diverged end stay in the series
  // together, which is the mix the axes have to cope with.
  type_into(field(gui, "Okno [s]:"), "1e9");
  click(button(gui, "Zastosuj regulator"));
  choose(list(gui, "Typ SP:"), "Stała");
  type_into(field(gui, "Baza:"), "1.0");
  click(check(gui, "u"));
  click(check(gui, "e"));
  click(button(gui, "Start"));
  tick_timer_of(gui).stop();
  // Few enough ticks that the line check further down can still expect one point for each drawable
  // sample.
  for (int i = 0; i < 400; ++i) gui->driver()._step();
  tick_timer_of(gui).stop();
  // Precondition of everything below: without a non-finite value in the series, finite axes would
  // prove nothing.
  ASSERT_FALSE(std::isfinite(series_of(gui).y_data().back())) << "the plant did diverge";
  plot_of(gui)->replot();
  for (const QString& panel : gui->plots()._active_axes()) {
    for (auto type : {QCPAxis::atLeft, QCPAxis::atBottom}) {
      const QCPRange range = plot_of(gui)->panel_rect(panel)->axis(type)->range();
      EXPECT_TRUE(std::isfinite(range.lower) && std::isfinite(range.upper)) << panel.toStdString();
      EXPECT_LT(range.lower, range.upper);
    }
  }
  expect_lines_match_series(*gui);
  // Still answers the user.
  click(button(gui, "Reset"));
  EXPECT_FALSE(is_running(gui));
}

// A series with a known sample at index 2 and room around it.
regsim::RunSeries readout_series(double y2, double sp2, double t2 = 2.0) {
  // Values are pushed in the order t, y, u, e, sp. The first and last samples hold -10 and 10 in y
  // and sp, so changing sample 2 within those limits leaves the value axis where it is, which the
  // tie case needs.
  regsim::RunSeries s;
  s.push({0.0, -10.0, 1.0, 5.0, 10.0});
  s.push({1.0, 0.5, 2.0, 6.0, 0.0});
  s.push({t2, y2, 3.0, 7.0, sp2});
  s.push({3.0, 0.25, 4.0, 8.0, 0.0});
  s.push({4.0, 10.0, 5.0, 9.0, -10.0});
  return s;
}

struct ReadoutCase {
  const char* name;
  bool y, u, e, sp;
  const char* panel;     // where the pointer goes
  double y2, sp2, t2;    // sample 2
  double pointer_value;  // nan: exactly the value of sample 2 on that panel
  bool empty_series;
  const char* time_text;
  const char* value_text;
};

void PrintTo(const ReadoutCase& c, std::ostream* os) { *os << c.name; }

class Readout : public GuiTest, public ::testing::WithParamInterface<ReadoutCase> {};

TEST_P(Readout, PointerShowsNearestSample) {
  const ReadoutCase& c = GetParam();
  set_switches(c.y, c.u, c.e, c.sp);
  // The marker text shows whether the readout wrote at all: cases in which it must stay silent
  // expect "keep" back.
  PlotPane::_update_entry(field(gui, "t:"), "keep");
  PlotPane::_update_entry(field(gui, "wartość:"), "keep");
  // Under a Polish locale a printf-style formatter would write "12,35".
  std::setlocale(LC_ALL, "pl_PL.UTF-8");
  series_to_edit(gui).replace(readout_series(c.y2, c.sp2, c.t2));
  if (c.empty_series) series_to_edit(gui).clear();
  gui->plots()._redraw();
  // Pixel positions below are computed from the axes, so the new series has to be laid out first.
  plot_of(gui)->replot();

  QCPAxisRect* rect = plot_of(gui)->panel_rect(c.panel);
  ASSERT_NE(rect, nullptr);
  // The pointer stands 0.2 s beside sample 2. With t2 = 2.0 that is 2.2, nearer to 2.0 than to
  // 3.0, and the field must show the sample's time, 2.00, not the pointer's.
  const double x = rect->axis(QCPAxis::atBottom)->coordToPixel(c.t2 + 0.2);
  double y = rect->axis(QCPAxis::atLeft)->coordToPixel(c.pointer_value);
  QString value_text = c.value_text;
  if (std::isnan(c.pointer_value)) {
    // A tie must be exact: put y and SP of sample 2 both on the value the
    // pointer row maps back to.
    y = std::round(rect->axis(QCPAxis::atLeft)->coordToPixel(c.y2));
    const double v = rect->axis(QCPAxis::atLeft)->pixelToCoord(y);
    // The value on a whole pixel row depends on the panel's height.
    value_text = "sp=" + QString::fromStdString(regsim::format_fixed2(v));
    // Once y and SP both hold v, their distances to the pointer are both exactly zero. With 3.0
    // itself, rounding to a pixel row would leave a small remainder.
    series_to_edit(gui).replace(readout_series(v, v, c.t2));
    gui->plots()._redraw();
    plot_of(gui)->replot();
    ASSERT_EQ(rect->axis(QCPAxis::atLeft)->pixelToCoord(y), v) << "the axes did not move";
    // v is 3.0 only to within a pixel of the panel's height, which the
    // frames above the plot decide.
    value_text = "sp=" + QString::fromStdString(regsim::format_fixed2(v));
  }
  QMouseEvent move(QEvent::MouseMove, QPointF(x, y), plot_of(gui)->mapToGlobal(QPointF(x, y)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  // sendEvent delivers the move before it returns, so the fields can be read straight away.
  QApplication::sendEvent(plot_of(gui), &move);
  // The C locale belongs to the whole process and is put back before the checks, so that a failure
  // can't carry it into later tests.
  std::setlocale(LC_ALL, "C");

  EXPECT_EQ(field(gui, "t:")->text(), c.time_text);
  EXPECT_EQ(field(gui, "wartość:")->text(), value_text);
  EXPECT_TRUE(field(gui, "t:")->isReadOnly());
  EXPECT_TRUE(field(gui, "wartość:")->isReadOnly());
}

// Marks the tie case. It has to be tested with isnan, since a comparison with == would be false
// even against itself.
const double kTie = std::nan("");

INSTANTIATE_TEST_SUITE_P(
    Cases, Readout,
    ::testing::Values(
        ReadoutCase{"nearer_y", true, false, false, true, "y", 0.98, 5.0, 2.0, 1.2, false, "2.00", "y=0.98"},
        ReadoutCase{"nearer_sp", true, false, false, true, "y", 0.98, 5.0, 2.0, 4.5, false, "2.00", "sp=5.00"},
        ReadoutCase{"tie_goes_to_sp", true, false, false, true, "y", 3.0, 3.0, 2.0, kTie, false, "2.00", "sp=3.00"},
        ReadoutCase{"sp_hidden_still_compared", true, false, false, false, "y", 0.98, 5.0, 2.0, 4.5, false, "2.00",
                    "sp=5.00"},
        ReadoutCase{"two_decimals_with_point", true, false, false, true, "y", 0.98, 5.0, 12.345678, 1.0, false,
                    "12.35", "y=0.98"},
        ReadoutCase{"u_panel", true, true, false, true, "u", 0.98, 5.0, 2.0, 3.0, false, "2.00", "u=3.00"},
        ReadoutCase{"e_without_u_ever_shown", true, false, true, true, "e", 0.98, 5.0, 2.0, 7.0, false, "2.00",
                    "e=7.00"},
        ReadoutCase{"only_sp_writes_nothing", false, false, false, true, "y", 0.98, 5.0, 2.0, 1.0, false, "keep",
                    "keep"},
        ReadoutCase{"empty_series_keeps_text", true, false, false, true, "y", 0.98, 5.0, 2.0, 1.0, true, "keep",
                    "keep"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GuiTest, PointerOutsidePanelsChangesNothing) {
  series_to_edit(gui).replace(readout_series(1.0, 2.0));
  gui->plots()._redraw();
  plot_of(gui)->replot();
  PlotPane::_update_entry(field(gui, "wartość:"), "keep");
  // The pixel (1, 1) lies in the canvas corner, in the margin outside the axes of every panel.
  QMouseEvent move(QEvent::MouseMove, QPointF(1, 1), plot_of(gui)->mapToGlobal(QPointF(1, 1)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(plot_of(gui), &move);
  EXPECT_EQ(field(gui, "wartość:")->text(), "keep");
}

}  // namespace

namespace {

// A loaded t = 0, nan, 2 drew a line from the first point to the last.
TEST_F(GuiTest, NonFiniteTimeBreaksTheLine) {
  regsim::RunSeries loaded;
  loaded.push({0.0, 1.0, 0.0, 0.0, 1.0});
  loaded.push({std::nan(""), 2.0, 0.0, 0.0, 1.0});
  loaded.push({2.0, 3.0, 0.0, 0.0, 1.0});
  series_to_edit(gui).replace(std::move(loaded));
  gui->plots()._redraw();
  plot_of(gui)->replot();
  const auto data = plot_of(gui)->graph(Line::Y)->data();
  // The three points are sample 0, a break and sample 2. Graph data is sorted by key, where a nan
  // time would have no defined place, so the break has to show in the value.
  ASSERT_EQ(data->size(), 3);
  EXPECT_EQ(data->at(0)->key, 0.0);
  EXPECT_TRUE(std::isnan(data->at(1)->value)) << "no segment from t = 0 to t = 2";
  EXPECT_EQ(data->at(2)->key, 2.0);
}

// Under a locale with a decimal comma the axes wrote 0,1 beside a readout
// that writes 0.10.
TEST(PlotLocale, TickLabelsUseAPointUnderACommaLocale) {
  const QLocale before;
  // Set before the plot is built, so that the plot starts out under the comma locale. The default
  // is shared by the whole process and is restored once the replot has made the labels.
  QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
  ASSERT_EQ(QLocale().decimalPoint(), ",");
  regsim::RunSeries series;
  for (int i = 0; i <= 10; ++i) series.push({0.05 * i, 0.03 * i, -0.02 * i, 0.01 * i, 0.25});
  // The index is built from the filled series, and both are declared before the plot so that they
  // outlive it.
  const regsim::PlotIndex index(series);
  PlotView plot(series, index);
  plot.resize(800, 500);
  plot.rebuild({true, true, true, true});
  plot.replot();
  QLocale::setDefault(before);
  int fractional = 0;
  for (const QString& panel : plot.active_panels(plot.switches())) {
    for (auto type : {QCPAxis::atLeft, QCPAxis::atBottom}) {
      for (const QString& label : plot.panel_rect(panel)->axis(type)->tickVectorLabels()) {
        EXPECT_FALSE(label.contains(',')) << label.toStdString();
        if (label.contains('.')) ++fractional;
      }
    }
  }
  // Whole-number labels contain neither a comma nor a point and would pass the check above under
  // any locale. This count makes sure that enough labels had a separator to get wrong.
  EXPECT_GT(fractional, 10) << "the ranges need fractional ticks to show the separator";
}

// The legend covered the setpoint's step at t = 0 and the first peaks.
TEST_F(GuiTest, LegendSitsAboveTheDataOfItsPanel) {
  // Checked with the y panel alone and with three panels stacked, where each has less height to
  // spare for the legend.
  for (const auto& [u, e] : {std::pair{false, false}, {true, true}}) {
    set_switches(true, u, e, true);
    plot_of(gui)->replot();
    QCPAxisRect* rect = plot_of(gui)->panel_rect("y");
    ASSERT_NE(rect, nullptr);
    ASSERT_EQ(rect->insetLayout()->elementCount(), 1);
    const QRect legend = rect->insetLayout()->elementAt(0)->outerRect();
    EXPECT_FALSE(legend.intersects(rect->rect())) << "legend over the data";
    EXPECT_GE(legend.top(), 0) << "legend cut off";
    EXPECT_GE(legend.left(), rect->rect().left());
    // A legend of no size would intersect nothing and pass the overlap check, so it must also have
    // a real width and height.
    EXPECT_GT(legend.width(), 40);
    EXPECT_GT(legend.height(), 10);
  }
}

}  // namespace
