// Zoom and pan, the A/B cursors, the reference run, export, the keyboard
// shortcuts and the tooltips, driven through the real canvas, menu and keys.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QXmlStreamReader>
#include <set>

#include "gui_fixture.h"
#include "text/number_text.h"
#include "plot/plot_cursors.h"
#include "plot/plot_navigation.h"
#include "plot/plot_range.h"
#include "figures/loop_figures.h"
#include "plot/readout.h"
#include "io/run_file.h"
#include "files/run_file_loader.h"

namespace {

using Line = PlotView::Line;
using Which = PlotCursors::Which;

// t = 0, 0.5, …, 10 with values that differ in every column and sample.
regsim::RunSeries ramp_series(int n = 21, double t0 = 0.0) {
  // The fields of a sample go in as t, y, u, e, sp, the order of the CSV header used further down.
  // For i = 4 this gives t = 2, y = 1.48, u = 7.4, e = -1.24 and sp = 1.4. Many expected numbers
  // below, such as sample 4 at t = 2 and sample 14 at t = 7, rest on the step of 0.5, so changing
  // it breaks them.
  regsim::RunSeries s;
  for (int i = 0; i < n; ++i) {
    const double t = t0 + 0.5 * i;
    s.push({t, 0.37 * t * t, 10.0 - 1.3 * t, -0.7 * t + 0.01 * i * i, 1.0 + 0.1 * i});
  }
  return s;
}

// Formats an expected value with the program's own two-decimal rule, so the readout checks compare
// whole strings.
QString fixed2(double x) { return QString::fromStdString(regsim::format_fixed2(x)); }

// Base of all the fixtures here. Its helpers send events to the real plot widget and replot
// afterwards, so ranges and pixel positions read next belong to the new view.
class ToolsTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    // Qt gives keyboard focus and window shortcuts to the active window, so the key tests need the
    // window active before they begin.
    root->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
  }

  // Swaps in a whole new series without running the simulation. The replot is needed as well as
  // the redraw: the tests convert between data and pixels right after this call.
  void show(regsim::RunSeries s) {
    series_to_edit(gui).replace(std::move(s));
    gui->plots()._redraw();
    plot_of(gui)->replot();
  }
  QCPAxis* axis(const QString& panel, QCPAxis::AxisType type) const {
    return plot_of(gui)->panel_rect(panel)->axis(type);
  }
  QCPRange time_range(const QString& panel) const { return axis(panel, QCPAxis::atBottom)->range(); }
  QCPRange value_range(const QString& panel) const { return axis(panel, QCPAxis::atLeft)->range(); }
  // The pixel position depends on the ranges at the moment of the call. After a zoom or pan a
  // stored point no longer means the same t and v, so ask for it again.
  QPointF point(const QString& panel, double t, double v) const {
    return {axis(panel, QCPAxis::atBottom)->coordToPixel(t), axis(panel, QCPAxis::atLeft)->coordToPixel(v)};
  }
  QPointF middle(const QString& panel) const { return QRectF(plot_of(gui)->panel_rect(panel)->rect()).center(); }
  // "Wczytaj odniesienie", waiting for the file read in the background.
  void load_reference() {
    // Triggering the action returns before the file has been read, so the loader has to be idle
    // before a test looks at errors or graphs.
    action(gui, "Wczytaj odniesienie")->trigger();
    ASSERT_TRUE(wait_until([this] { return !loader_of(gui)->busy(); }));
  }

  // Qt reports 120 units of angle for one notch of an ordinary wheel. Positive notches zoom in
  // here and negative ones zoom out.
  void wheel(QPointF pos, int notches, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWheelEvent e(pos, plot_of(gui)->mapToGlobal(pos), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, mods,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(plot_of(gui), &e);
    plot_of(gui)->replot();
  }
  // `button` is the one that changed and `held` is the state after the event. A press is therefore
  // Left with Left held, a move is NoButton with Left held, and a release is Left with nothing
  // held.
  void mouse(QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons held,
             Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QMouseEvent e(type, pos, plot_of(gui)->mapToGlobal(pos), button, held, mods);
    QApplication::sendEvent(plot_of(gui), &e);
  }
  // The pointer travels in two moves, so a pan is also checked for adding up its steps: the total
  // shift must match the whole distance from `from` to `to`.
  void drag(QPointF from, QPointF to) {
    mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    plot_of(gui)->replot();
  }
  // The position is rounded to a whole pixel, so the click can miss the wanted time slightly. The
  // tests rely on the cursor snapping to the nearest sample, not on an exact hit.
  void click_at(QPointF pos, Qt::KeyboardModifiers mods) {
    QTest::mouseClick(plot_of(gui), Qt::LeftButton, mods, pos.toPoint());
    plot_of(gui)->replot();
  }
  // A key pressed while `target` has the keyboard.
  void key(QWidget* target, Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // Focus decides whether a key acts as a shortcut or as typed text, so it is set before the key
    // is sent.
    target->setFocus();
    QTest::keyClick(target, k, mods);
    plot_of(gui)->replot();
  }
  // The index of the sample under the cursor in the current series, or empty when that cursor is
  // not placed.
  std::optional<std::size_t> cursor(Which w) const { return cursors_of(gui)->index(w); }
  // Counts the straight-line items on the whole plot, over all panels. The cast gives null for
  // items of other kinds, which then add 0.
  int cursor_lines() const {
    int n = 0;
    for (int i = 0; i < plot_of(gui)->itemCount(); ++i) n += qobject_cast<QCPItemStraightLine*>(plot_of(gui)->item(i)) != nullptr;
    return n;
  }

  // A new fixture is built for each test, so each starts with an empty folder. The export tests
  // count the files in it.
  QTemporaryDir dir;
};

// Compares to within a few units in the last place, which suits ranges that should have been
// copied or left alone. Ranges reached by arithmetic are checked with EXPECT_NEAR instead.
void expect_same_range(const QCPRange& a, const QCPRange& b, const char* what) {
  EXPECT_DOUBLE_EQ(a.lower, b.lower) << what;
  EXPECT_DOUBLE_EQ(a.upper, b.upper) << what;
}

// ---- zoom, pan, follow live ------------------------------------------------

TEST_F(ToolsTest, WheelZoomsLinkedTimeAxesAndViewHoldsUntilFollowLive) {
  // The switches are y, u, e and SP, in that order. With all of them on there are three panels to
  // compare, since SP is drawn in the y panel.
  set_switches(true, true, true, true);
  show(ramp_series());
  const QCPRange fitted = time_range("y");
  const QCPRange y_values = value_range("y");
  ASSERT_TRUE(navigation_of(gui)->following());
  EXPECT_FALSE(button(gui, "Śledź na żywo")->isEnabled());

  // Two notches in over t = 5 on the e panel.
  const QPointF at = point("e", 5.0, 0.0);
  wheel(at, 2);
  const QCPRange zoomed = time_range("e");
  // Each notch in multiplies the span by 0.8, so two give 0.8 × 0.8 = 0.64.
  EXPECT_NEAR(zoomed.size(), fitted.size() * 0.64, 1e-9);
  EXPECT_NEAR(axis("e", QCPAxis::atBottom)->pixelToCoord(at.x()), 5.0, 1e-9) << "t = 5 stays under the pointer";
  for (const char* panel : {"y", "u"}) expect_same_range(time_range(panel), zoomed, panel);
  expect_same_range(value_range("y"), y_values, "the wheel alone leaves the values");
  EXPECT_FALSE(navigation_of(gui)->following());
  EXPECT_TRUE(button(gui, "Śledź na żywo")->isEnabled());

  // The run goes on; the view stays where the user put it.
  series_to_edit(gui).push({20.0, 500.0, -50.0, 9.0, 3.0});
  // The new sample at t = 20 with y = 500 lies far outside both held ranges, so a refit on this
  // redraw would be plain to see.
  gui->plots()._redraw();
  plot_of(gui)->replot();
  for (const char* panel : {"y", "u", "e"}) expect_same_range(time_range(panel), zoomed, panel);
  expect_same_range(value_range("y"), y_values, "held values");

  click(button(gui, "Śledź na żywo"));
  plot_of(gui)->replot();
  // The expected range is worked out from the series itself, not read from another panel, so it
  // would also catch three panels that agree on a wrong range.
  const regsim::AxisBounds live = regsim::fitted_range(regsim::PlotIndex(series_of(gui)).bounds(series_of(gui), regsim::Sample::T));
  for (const char* panel : {"y", "u", "e"}) expect_same_range(time_range(panel), QCPRange(live.lower, live.upper), panel);
  EXPECT_GT(value_range("y").upper, 500.0) << "values fitted again";
  EXPECT_TRUE(navigation_of(gui)->following());
  EXPECT_FALSE(button(gui, "Śledź na żywo")->isEnabled());
}

TEST_F(ToolsTest, CtrlWheelZoomsValuesOfPanelUnderPointerOnly) {
  // The e panel is off, which leaves y and u: one under the pointer and one that must not change.
  set_switches(true, true, false, true);
  show(ramp_series());
  const QCPRange time = time_range("y"), y_values = value_range("y"), u_values = value_range("u");
  wheel(point("u", 5.0, 4.0), 1, Qt::ControlModifier);
  EXPECT_NEAR(value_range("u").size(), u_values.size() * 0.8, 1e-9);
  EXPECT_NEAR(axis("u", QCPAxis::atLeft)->pixelToCoord(point("u", 5.0, 4.0).y()), 4.0, 1e-9);
  expect_same_range(value_range("y"), y_values, "other panel");
  expect_same_range(time_range("y"), time, "time");
  wheel(point("u", 5.0, 4.0), -1, Qt::ControlModifier);
  // Zooming out multiplies by 1.25, and 0.8 × 1.25 = 1, so the span returns to its first size.
  EXPECT_NEAR(value_range("u").size(), u_values.size(), 1e-9) << "a notch out undoes a notch in";
}

TEST_F(ToolsTest, DragPansAllTimeAxesAndValuesOfDraggedPanel) {
  set_switches(true, true, false, true);
  show(ramp_series());
  // These are taken before the drag, because the expected shift is measured against the spans the
  // drag began with.
  const QCPRange time = time_range("u"), y_values = value_range("y"), u_values = value_range("u");
  const QRect rect = plot_of(gui)->panel_rect("u")->rect();
  drag(middle("u"), middle("u") + QPointF(100, 40));
  // Dragging right carries the curve to the right, so the range moves to earlier times, hence the
  // minus. On a panel 500 pixels wide with a span of 10 s, 100 pixels would be -2 s.
  const double dt = -100.0 * time.size() / rect.width();
  // Pixel y grows downwards while values grow upwards, so dragging down by 40 pixels raises the
  // range. This sign is therefore the opposite of the one for time.
  const double dv = 40.0 * u_values.size() / rect.height();
  for (const char* panel : {"y", "u"}) {
    EXPECT_NEAR(time_range(panel).lower, time.lower + dt, 1e-9) << panel;
    EXPECT_NEAR(time_range(panel).upper, time.upper + dt, 1e-9) << panel;
  }
  EXPECT_NEAR(value_range("u").lower, u_values.lower + dv, 1e-9);
  expect_same_range(value_range("y"), y_values, "the other panel's values");
  EXPECT_FALSE(navigation_of(gui)->following());

  // A panel switched on while the view is held joins the held time range.
  const QCPRange held = time_range("y");
  // The e panel was off during the drag, so it took no part in the pan and has to pick up the held
  // range when it appears.
  click(check(gui, "e"));
  plot_of(gui)->replot();
  for (const char* panel : {"y", "u", "e"}) expect_same_range(time_range(panel), held, panel);
  EXPECT_FALSE(navigation_of(gui)->following());
}

// Each of these gives new data or asks for it: the held view goes.
TEST_F(ToolsTest, FollowLiveReturnsOnButtonKeyResetLoadAndStart) {
  const QString file = dir.filePath("run.csv");
  // Five samples reach t = 2 while the ramp shown before each way reaches t = 10, so after the
  // load the fitted range must come from the file's data.
  write_all(file, QByteArray::fromStdString(regsim::write_run_file(ramp_series(5))));
  open_answer = file;
  // The actions are stored and run later, once per pass, each on a freshly zoomed view. The names
  // go into the failure trace.
  const std::pair<const char*, std::function<void()>> ways[] = {
      {"button", [&] { click(button(gui, "Śledź na żywo")); }},
      {"key F", [&] { key(plot_of(gui), Qt::Key_F); }},
      {"Reset", [&] { click(button(gui, "Reset")); }},
      {"load", [&] { click(button(gui, "Wczytaj CSV")); }},
      {"Start", [&] { click(button(gui, "Start")); }},
  };
  slow_ticks();
  for (const auto& [name, act] : ways) {
    SCOPED_TRACE(name);
    show(ramp_series());
    wheel(middle("y"), 3);
    // Without this check a wheel that did nothing would let each of the ways pass.
    ASSERT_FALSE(navigation_of(gui)->following());
    act();
    // Start leaves the tick timer running. Stopping it keeps the series from growing between
    // working out the expected range and comparing it.
    tick_timer_of(gui).stop();
    plot_of(gui)->replot();
    // The load finishes in the background, so following may come back some time after the click.
    // The other ways go through the same wait.
    ASSERT_TRUE(wait_until([&] {
      plot_of(gui)->replot();
      return navigation_of(gui)->following();
    }));
    // Taken from the series as it is after the action, because loading, resetting and starting
    // each change what there is to fit.
    const regsim::AxisBounds live = regsim::fitted_range(regsim::PlotIndex(series_of(gui)).bounds(series_of(gui), regsim::Sample::T));
    expect_same_range(time_range("y"), QCPRange(live.lower, live.upper), name);
    // Ends the run that Start began and clears the data, so the next pass or the end of the test
    // finds an idle driver.
    gui->driver().reset_sim();
  }
}

TEST_F(ToolsTest, ReadoutWorksInZoomedView) {
  show(ramp_series());
  // Eight notches leave 0.8^8, about 0.17, of the fitted span.
  wheel(point("y", 5.0, 0.0), 8);  // a span of about 1.7 s
  ASSERT_LT(time_range("y").size(), 2.0);
  // The pointer is at t = 5.6 and the nearest sample is number 11 at t = 5.5. Its y is 0.37 ×
  // 30.25 = 11.1925, so the readout must name the sample and not the pointer's own position.
  const QPointF at = point("y", 5.6, 0.37 * 5.5 * 5.5);
  // No button is held, so this is a hover and cannot be taken for a pan.
  QMouseEvent move(QEvent::MouseMove, at, plot_of(gui)->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(plot_of(gui), &move);
  EXPECT_EQ(field(gui, "t:")->text(), "5.50");
  EXPECT_EQ(field(gui, "wartość:")->text(), "y=" + fixed2(0.37 * 5.5 * 5.5));
}

// ---- A/B cursors --------------------------------------------------------------

struct CursorCase {
  // One way of setting the switches, with the panel to click and the column whose difference must
  // appear after `prefix`.
  const char* name;
  bool y, u, e, sp;
  const char* panel;
  regsim::Sample::Column column;
  const char* prefix;
};

// GoogleTest finds this by its name and prints the case by it in failure messages, instead of
// dumping the bytes of the struct.
void PrintTo(const CursorCase& c, std::ostream* os) { *os << c.name; }

class Cursors : public ToolsTest, public ::testing::WithParamInterface<CursorCase> {};

TEST_P(Cursors, ShiftAndCtrlClicksPlaceCursorsAtNearestSamples) {
  const CursorCase& c = GetParam();
  set_switches(c.y, c.u, c.e, c.sp);
  show(ramp_series());
  // Near t = 2.0 (sample 4) and t = 7.0 (sample 14), not on them.
  const double v = value_range(c.panel).center();
  // 2.15 is 0.15 from sample 4 and 0.35 from sample 5, so A goes to 4. The click for B at 6.8 is
  // 0.2 from sample 14 and 0.3 from sample 13, so B goes to 14.
  click_at(point(c.panel, 2.15, v), Qt::ShiftModifier);
  EXPECT_EQ(cursor(Which::A), 4u);
  EXPECT_EQ(field(gui, "A–B:")->text(), "") << "one cursor: nothing to compare yet";
  click_at(point(c.panel, 6.8, v), Qt::ControlModifier);
  EXPECT_EQ(cursor(Which::B), 14u);
  // The differences are B minus A. Ten steps of 0.5 give 5 s, and for y the value is 0.37 × (49 -
  // 4) = 16.65; for u it is -6.5, so the sign is checked too.
  const auto& values = series_of(gui).column(c.column);
  EXPECT_EQ(field(gui, "A–B:")->text(), "5");
  EXPECT_EQ(field(gui, "Δwartość")->text(), c.prefix + QString::fromStdString(regsim::figure_text(values[14] - values[4])));
  EXPECT_TRUE(field(gui, "A–B:")->isReadOnly() && field(gui, "Δwartość")->isReadOnly());
  // A cursor is made of one line item per panel: with three panels shown, two cursors make six
  // items.
  EXPECT_EQ(cursor_lines(), 2 * gui->plots()._active_axes().size()) << "each cursor crosses every shown panel";
  EXPECT_TRUE(navigation_of(gui)->following()) << "a cursor click is not a pan";
}

// Four significant digits, as the quality figures: two decimals would read
// a difference of 0.0012 as 0.00 and one of 0.25 ms as 0.00 s.
TEST_F(ToolsTest, CursorDifferencesKeepFourSignificantDigits) {
  regsim::RunSeries s;
  // From sample 4 to sample 14 there are ten steps: 10 × 0.000025 = 0.00025 s and 10 × 0.00012 =
  // 0.0012 in y, the two texts expected below.
  for (int i = 0; i < 21; ++i) s.push({0.000025 * i, 1.0 + 0.00012 * i, 0.0, 0.0, 1.0});
  show(std::move(s));
  const double v = value_range("y").center();
  click_at(point("y", 0.0001, v), Qt::ShiftModifier);
  click_at(point("y", 0.00035, v), Qt::ControlModifier);
  // The expected texts hold just for this pair of samples, so a wrong hit stops the test here
  // rather than showing up as a formatting error.
  ASSERT_EQ(cursor(Which::A), 4u);
  ASSERT_EQ(cursor(Which::B), 14u);
  EXPECT_EQ(field(gui, "A–B:")->text(), "0.00025");
  EXPECT_EQ(field(gui, "Δwartość")->text(), "Δy=0.0012");
}

// In "sp_only" the y curve is off, so the y panel shows SP alone and the difference must be that
// of SP. In the case "y" both curves are on and y is the one named.
INSTANTIATE_TEST_SUITE_P(Panels, Cursors,
                         ::testing::Values(CursorCase{"y", true, true, true, true, "y", regsim::Sample::Y, "Δy="},
                                           CursorCase{"sp_only", false, false, false, true, "y", regsim::Sample::SP,
                                                      "Δsp="},
                                           CursorCase{"u", true, true, false, true, "u", regsim::Sample::U, "Δu="},
                                           CursorCase{"e", false, false, true, false, "e", regsim::Sample::E, "Δe="}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ToolsTest, CursorsSurviveZoomAndPanAndGoWithTheirSamples) {
  show(ramp_series());
  click_at(point("y", 1.0, 0.0), Qt::ShiftModifier);
  click_at(point("y", 8.0, 0.0), Qt::ControlModifier);
  // Kept from before the zoom and pan, to show that moving the view leaves the difference as it
  // was.
  const QString dv = field(gui, "Δwartość")->text();
  wheel(point("y", 5.0, 0.0), 6);
  drag(middle("y"), middle("y") + QPointF(30, 0));
  // A cursor is held as a sample index, t = 1 being sample 2 and t = 8 being sample 16, so a
  // change of view must not move it.
  EXPECT_EQ(cursor(Which::A), 2u);
  EXPECT_EQ(cursor(Which::B), 16u);
  EXPECT_EQ(field(gui, "Δwartość")->text(), dv);

  key(plot_of(gui), Qt::Key_Escape);
  EXPECT_FALSE(cursor(Which::A) || cursor(Which::B));
  EXPECT_EQ(field(gui, "A–B:")->text(), "");
  EXPECT_EQ(cursor_lines(), 0);

  // The window drops the sample under A: A goes, B stays on its sample.
  click(button(gui, "Śledź na żywo"));
  // Six notches left about a quarter of the span around t = 5, so t = 1 and t = 8 were out of
  // view. The cursors are placed again after following is back on.
  click_at(point("y", 1.0, 0.0), Qt::ShiftModifier);
  click_at(point("y", 8.0, 0.0), Qt::ControlModifier);
  // The newest sample at t = 10.5 sets the end of the window, and 10.5 - 9 = 1.5 is its start. The
  // samples at 0, 0.5 and 1.0 are dropped, so B moves from index 16 to 16 - 3 = 13 while staying
  // at t = 8.
  series_to_edit(gui).push({10.5, 1.0, 1.0, 1.0, 1.0});
  series_to_edit(gui).trim_to_window(9.0);  // keeps t >= 1.5
  gui->plots()._redraw();
  plot_of(gui)->replot();
  EXPECT_FALSE(cursor(Which::A));
  EXPECT_EQ(cursor(Which::B), 13u) << "t = 8.0 is now sample 13";
  EXPECT_EQ(field(gui, "Δwartość")->text(), "");
  // One panel is shown here, so the remaining cursor B has a single line.
  EXPECT_EQ(cursor_lines(), 1);

  show(ramp_series());  // replaced series
  EXPECT_FALSE(cursor(Which::B));
  EXPECT_EQ(cursor_lines(), 0);
}

// ---- reference run -----------------------------------------------------------

// The line draws `column` of `source`: each of its points is a sample of
// `source`, and every sample within the shown time range is among them.
// The lines pick their points when drawn: the caller repaints first.
void expect_line_shows(QCPGraph* graph, const regsim::RunSeries& source, regsim::Sample::Column column) {
  ASSERT_NE(graph, nullptr);
  // The pairs are compared as exact doubles, which works because the graph must hold the series'
  // own numbers, neither rounded nor interpolated.
  std::set<std::pair<double, double>> samples, drawn;
  for (std::size_t i = 0; i < source.size(); ++i) samples.emplace(source.t_data()[i], source.column(column)[i]);
  for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it) {
    ASSERT_TRUE(samples.contains({it->key, it->value})) << it->key << " " << it->value;
    drawn.emplace(it->key, it->value);
  }
  // Samples outside the shown range may be missing from the graph, so just those in view are
  // required to be drawn.
  const QCPRange shown = graph->keyAxis()->range();
  std::size_t in_view = 0;
  for (const auto& sample : samples) {
    if (!shown.contains(sample.first)) continue;
    ++in_view;
    EXPECT_TRUE(drawn.contains(sample)) << sample.first;
  }
  // With no sample in view the loop above would check nothing, so an empty view counts as a
  // failure.
  EXPECT_GT(in_view, 0u);
}

// Pairs each line of the plot with the column it draws, so one loop can check all four.
constexpr std::pair<Line, regsim::Sample::Column> kLines[] = {
    {Line::Y, regsim::Sample::Y}, {Line::SP, regsim::Sample::SP}, {Line::U, regsim::Sample::U}, {Line::E, regsim::Sample::E}};

TEST_F(ToolsTest, KeptRunIsDrawnAsReferenceAndNeverSavedOrRead) {
  set_switches(true, true, true, true);
  click(check(gui, "Włącz regulator"));
  // A varying setpoint makes the SP line something other than a constant, so a mix-up of columns
  // or runs is easier to notice.
  choose(list(gui, "Typ SP:"), "Sinusoidalna");
  slow_ticks();
  click(button(gui, "Start"));
  // The steps are called directly, so the number of samples depends on this count and not on how
  // fast the machine is.
  for (int i = 0; i < 30; ++i) gui->driver()._step();
  // A tick between keeping the run and copying it would make `kept` differ from the reference.
  tick_timer_of(gui).stop();
  action(gui, "Zachowaj jako odniesienie")->trigger();
  // This has to be a copy: the Reset that follows clears the series it is taken from.
  const regsim::RunSeries kept = series_of(gui);
  click(button(gui, "Reset"));
  type_into(field(gui, "Amplituda:"), "2.5");  // a run unlike the kept one
  click(button(gui, "Start"));
  for (int i = 0; i < 5; ++i) gui->driver()._step();
  click(button(gui, "Pauza"));
  plot_of(gui)->replot();

  for (const auto& [line, column] : kLines) {
    expect_line_shows(plot_of(gui)->reference_graph(line), kept, column);
    expect_line_shows(plot_of(gui)->graph(line), series_of(gui), column);
    const QColor main = plot_of(gui)->graph(line)->pen().color(), ref = plot_of(gui)->reference_graph(line)->pen().color();
    EXPECT_NE(ref, main);
    EXPECT_GT(ref.lightness(), main.lightness()) << "lighter";
    // Qt gives a hue of -1 for a colour without saturation, so the hues are compared just when the
    // main line has one.
    if (main.saturation() > 0) {
      // Hue is an angle, so the shorter way round the circle counts: 359 and 1 differ by 358 one
      // way and by 360 - 358 = 2 the other.
      const int turn = std::abs(ref.hue() - main.hue());
      EXPECT_LE(std::min(turn, 360 - turn), 3) << "same colour";
    }
    EXPECT_LE(plot_of(gui)->reference_graph(line)->pen().widthF(), plot_of(gui)->graph(line)->pen().widthF()) << "thin";
  }
  EXPECT_EQ(legend_names(plot_of(gui)->panel_rect("y")), (QStringList{"y", "SP", "y (odniesienie)", "SP (odniesienie)"}));
  EXPECT_EQ(legend_names(plot_of(gui)->panel_rect("u")), (QStringList{"u", "u (odniesienie)"}));
  // The start and five steps make 7 samples. The kept run is much longer, so points of the
  // reference mixed into the series would change this number.
  EXPECT_EQ(series_of(gui).size(), 7u) << "the reference is not in the series";

  // The time axis follows the run, not the longer reference.
  const regsim::AxisBounds live = regsim::fitted_range(regsim::PlotIndex(series_of(gui)).bounds(series_of(gui), regsim::Sample::T));
  expect_same_range(time_range("y"), QCPRange(live.lower, live.upper), "time follows the run");

  // The readout names the run's sample even where only the reference is.
  navigation_of(gui)->zoom_time(6.0, 0.0);
  // The time span is now six times as wide, starting from t = 0, so later samples of the reference
  // have come into view. Positions are read after this repaint.
  plot_of(gui)->replot();
  // Sample 25 of the kept run lies beyond the end of the 7-sample run, so the nearest sample of
  // the run is its last one, and that is what the readout must show.
  const QPointF beyond = point("u", kept.t_data()[25], kept.u_data()[25]);
  QMouseEvent move(QEvent::MouseMove, beyond, plot_of(gui)->mapToGlobal(beyond), Qt::NoButton, Qt::NoButton, {});
  QApplication::sendEvent(plot_of(gui), &move);
  EXPECT_EQ(field(gui, "wartość:")->text(), "u=" + fixed2(series_of(gui).u_data().back()));

  save_answer = dir.filePath("run.csv");
  click(button(gui, "Zapisz CSV"));
  // The file must match the text of the run alone byte for byte, so a single reference point in it
  // would fail the check.
  EXPECT_EQ(read_all(save_answer).toStdString(), regsim::write_run_file(series_of(gui)));

  action(gui, "Usuń odniesienie")->trigger();
  // Removing the reference takes its graphs off the plot, so asking for them gives null, not an
  // empty graph.
  for (const auto& [line, column] : kLines) EXPECT_EQ(plot_of(gui)->reference_graph(line), nullptr);
  EXPECT_EQ(legend_names(plot_of(gui)->panel_rect("y")), (QStringList{"y", "SP"}));
}

TEST_F(ToolsTest, ReferenceFromFileIsReadLikeALoad) {
  const QString good = dir.filePath("ref.csv");
  const regsim::RunSeries ramp = ramp_series();
  // Written with the program's own writer, so the first half of the test reads a well-formed file
  // and the values come back exactly.
  write_all(good, QByteArray::fromStdString(regsim::write_run_file(ramp)));
  reference_answer = good;
  load_reference();
  ASSERT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
  plot_of(gui)->replot();
  expect_line_shows(plot_of(gui)->reference_graph(Line::Y), ramp, regsim::Sample::Y);
  expect_line_shows(plot_of(gui)->reference_graph(Line::SP), ramp, regsim::Sample::SP);
  EXPECT_TRUE(series_of(gui).empty()) << "the run series stay as they were";
  // The run is empty here, so the reference alone sets the time range. Once there is a run, the
  // run sets it, as the test above shows.
  const regsim::AxisBounds all = regsim::fitted_range(regsim::PlotIndex(ramp).bounds(ramp, regsim::Sample::T));
  expect_same_range(time_range("y"), QCPRange(all.lower, all.upper), "a reference alone is shown whole");

  // Refused files keep the reference there was; a cancel changes nothing.
  const std::pair<const char*, QByteArray> bad[] = {
      {"short record", "t;y;u;e;sp\r\n1;2;3\r\n"},
      {"not a number", "t;y;u;e;sp\r\n1;2;x;4;5\r\n"},
      {"blank line", "t;y;u;e;sp\r\n1;2;3;4;5\r\n\r\n1;2;3;4;5\r\n"},
      {"header only", "t;y;u;e;sp\r\n"},
  };
  for (const auto& [name, bytes] : bad) {
    SCOPED_TRACE(name);
    // The list is emptied for each file, so the count of 1 below means this file gave exactly one
    // message.
    errors.clear();
    reference_answer = dir.filePath("bad.csv");
    write_all(reference_answer, bytes);
    load_reference();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith("Błąd odczytu: ")) << errors[0].toStdString();
    EXPECT_TRUE(errors[0].endsWith("Dotychczasowe odniesienie pozostało bez zmian.")) << errors[0].toStdString();
    plot_of(gui)->replot();
    // A refused file must leave the earlier ramp drawn in full, not partly replaced by the records
    // read before the bad one.
    expect_line_shows(plot_of(gui)->reference_graph(Line::Y), ramp, regsim::Sample::Y);
  }
  errors.clear();
  // An empty name stands for a dialog closed without a choice. That is not an error, so no message
  // may appear.
  reference_answer.clear();
  load_reference();
  EXPECT_TRUE(errors.isEmpty());
  plot_of(gui)->replot();
  expect_line_shows(plot_of(gui)->reference_graph(Line::Y), ramp, regsim::Sample::Y);
}

// ---- export --------------------------------------------------------------------

class Export : public ToolsTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(Export, SavesFigureAsShown) {
  const QString type = GetParam();
  set_switches(true, true, false, true);
  show(ramp_series());
  // The zoom and the two cursors give the figure a state of its own, so the export runs on a view
  // that is not the plain fitted one.
  wheel(middle("y"), 2);
  click_at(point("y", 4.0, 0.0), Qt::ShiftModifier);
  click_at(point("y", 6.0, 0.0), Qt::ControlModifier);
  export_answer = dir.filePath("wykres." + type);
  click(button(gui, "Eksportuj wykres"));
  ASSERT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
  EXPECT_EQ(export_dialogs, 1);
  EXPECT_TRUE(status().startsWith("Zapisano wykres do pliku")) << status().toStdString();
  const QByteArray bytes = read_all(export_answer);
  if (type == "png") {
    const QImage image = QImage::fromData(bytes, "PNG");
    // Both width and height are doubled, so a plot of 800 × 600 would give an image of 1600 ×
    // 1200.
    EXPECT_EQ(image.size(), plot_of(gui)->size() * 2) << "twice the on-screen resolution";
  } else if (type == "svg") {
    QXmlStreamReader xml(bytes);
    // Qt's generator writes a plotted line as a <polyline>, a curve as a <path>.
    int paths = 0;
    // Reading to the end also checks that the XML is well formed: a fault anywhere ends the loop
    // and is reported by hasError below.
    while (!xml.atEnd()) {
      if (xml.readNext() == QXmlStreamReader::StartElement &&
          (xml.name() == QLatin1String("path") || xml.name() == QLatin1String("polyline"))) {
        ++paths;
      }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_GT(paths, 0) << "the lines are drawn as SVG shapes";
  } else {
    // A PDF file begins with this mark. The size check after it is a rough lower bound that an all
    // but empty file would not reach.
    EXPECT_TRUE(bytes.startsWith("%PDF")) << bytes.left(16).toStdString();
    EXPECT_GT(bytes.size(), 1000);
  }
  // The figure must be the one file in the folder, which catches a partly written file kept under
  // another name.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1) << "no temporary file left behind";
}

INSTANTIATE_TEST_SUITE_P(Types, Export, ::testing::Values("png", "svg", "pdf"));

TEST_F(ToolsTest, FailedExportSaysWhyAndLeavesExistingFile) {
  show(ramp_series());
  export_answer = dir.filePath("wykres.png");
  // Puts a known file in the place of the export, so the checks below can tell whether a failed
  // write touched it.
  write_all(export_answer, "old picture");
  // The export runs while the size of files is limited, so writing the picture fails partway. The
  // old file must still hold its bytes afterwards.
  with_small_file_limit([this] { click(button(gui, "Eksportuj wykres")); });
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].startsWith("Błąd eksportu: Nie udało się zapisać wykresu")) << errors[0].toStdString();
  EXPECT_EQ(read_all(export_answer), "old picture");
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"wykres.png"});

  errors.clear();
  // The type is taken from the ending of the name. An unknown one is refused and must not leave a
  // file behind.
  export_answer = dir.filePath("wykres.txt");
  click(button(gui, "Eksportuj wykres"));
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].contains("nieznany typ pliku")) << errors[0].toStdString();
  EXPECT_FALSE(QFile::exists(export_answer));

  errors.clear();
  export_answer.clear();  // cancelled
  click(button(gui, "Eksportuj wykres"));
  EXPECT_TRUE(errors.isEmpty());
}

// The sizes of the texts in an exported file and the width of its page, in
// the same units.
struct TextOnPage {
  // One entry for each text found, repeats included. The unit differs between SVG and PDF, so a
  // size means something just in relation to `page_width`.
  std::vector<double> sizes;
  double page_width = 0.0;
};

TextOnPage svg_text(const QByteArray& bytes) {
  TextOnPage found;
  QXmlStreamReader xml(bytes);
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    const QXmlStreamAttributes attributes = xml.attributes();
    // The viewBox reads "0 0 width height", so the part at index 2 is the width, in the units the
    // font sizes use. If it is missing, the width stays 0 and the caller's check fails.
    if (xml.name() == QLatin1String("svg")) found.page_width = attributes.value("viewBox").split(' ').value(2).toDouble();
    // The size is read from text elements alone, so a font size set on a group does not count as a
    // text.
    if (attributes.hasAttribute("font-size") && xml.name() == QLatin1String("text")) {
      found.sizes.push_back(attributes.value("font-size").toDouble());
    }
  }
  return found;
}

// The page's drawing: the one stream that sets the page's scale ("cm"),
// inflated; text sizes are set by "Tf" in the scaled units.
TextOnPage pdf_text(const QByteArray& bytes) {
  TextOnPage found;
  // The page box is written as "[0 0 width height]". Its width is in points, the unit to which the
  // text sizes are brought below.
  const QRegularExpression media(R"(/MediaBox \[0 0 ([0-9.]+) )");
  found.page_width = media.match(QString::fromLatin1(bytes)).captured(1).toDouble();
  // Matches a line such as "0.24 0 0 -0.24 0 595 cm". The minus turns the y axis over, from
  // running down as on the screen to running up as in a PDF, and the first number is the scale.
  const QRegularExpression scale(R"(^([0-9.]+) 0 0 -[0-9.]+ 0 [0-9.]+ cm$)", QRegularExpression::MultilineOption);
  const QRegularExpression text_size(R"(([0-9.]+) Tf)");
  // The search also hits the tail of "endstream". What follows there is not zlib data, so it
  // inflates to nothing, the scale does not match and the loop goes on.
  for (qsizetype at = bytes.indexOf("stream\n"); at >= 0; at = bytes.indexOf("stream\n", at + 1)) {
    // 7 is the length of "stream\n", so the data begins right after the line break.
    const qsizetype begin = at + 7, end = bytes.indexOf("endstream", begin);
    // zlib data with the length Qt puts before it: a guess it grows from.
    const QString page = QString::fromLatin1(qUncompress(QByteArray("\0\0\0\1", 4) + bytes.mid(begin, end - begin)));
    const QRegularExpressionMatch m = scale.match(page);
    // Streams without the scale line, such as embedded fonts, are passed over.
    if (!m.hasMatch()) continue;
    for (auto it = text_size.globalMatch(page); it.hasNext();) {
      // A size of 50 under a scale of 0.24 is 50 × 0.24 = 12 points on the page, which can then be
      // set against the width.
      found.sizes.push_back(it.next().captured(1).toDouble() * m.captured(1).toDouble());
    }
    break;
  }
  return found;
}

class VectorExport : public ToolsTest, public ::testing::WithParamInterface<const char*> {};

// The vector files used to draw text at 72/96 of its size: their fonts were
// sized for 72 dots per inch while the lines kept their screen pixels.
TEST_P(VectorExport, KeepsTheOnScreenProportionOfText) {
  const QString type = GetParam();
  show(ramp_series());
  export_answer = dir.filePath("wykres." + type);
  click(button(gui, "Eksportuj wykres"));
  ASSERT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
  const QByteArray bytes = read_all(export_answer);
  const TextOnPage page = type == "svg" ? svg_text(bytes) : pdf_text(bytes);
  // Guards the division below and shows that the page size was found at all.
  ASSERT_GT(page.page_width, 0.0);
  // Without this, a file with its text turned into shapes would pass, since the loop below would
  // have nothing to check.
  ASSERT_FALSE(page.sizes.empty()) << "the tick labels and the legend are text";
  // Every text of the figure is set about as large as the tick labels: each
  // keeps their on-screen share of the width, within 1 %.
  const double on_screen = QFontInfo(axis("y", QCPAxis::atLeft)->tickLabelFont()).pixelSize() / double(plot_of(gui)->width());
  // The ratio is 1 when the text takes the same share of the width as on screen. A 12 pixel font
  // on a plot 900 pixels wide has a share of 0.0133; text at 72/96 of its size would give 0.75 and
  // fail.
  for (const double size : page.sizes) EXPECT_NEAR(size / page.page_width / on_screen, 1.0, 0.01) << size;
}

INSTANTIATE_TEST_SUITE_P(Types, VectorExport, ::testing::Values("svg", "pdf"));

// ---- keyboard shortcuts --------------------------------------------------------

class Shortcuts;

// `prepare` brings the window into the state the key acts on, and `fired` tells whether the key
// had its effect. `fired` must be false right after `prepare`, because the typing test expects it
// to be false still.
struct KeyCase {
  const char* name;
  Qt::Key key;
  Qt::KeyboardModifiers mods;
  std::function<void(Shortcuts&)> prepare;
  std::function<bool(Shortcuts&)> fired;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class Shortcuts : public ToolsTest, public ::testing::WithParamInterface<KeyCase> {
 public:
  // The case functions are free lambdas, not members of the fixture, so they reach the window and
  // the dialog counts through these public methods.
  ControlSystemGUI& window() { return *gui; }
  int save_count() const { return save_dialogs; }
  int open_count() const { return open_dialogs; }
  int export_count() const { return export_dialogs; }
  // Leaves the view held, the state from which F has something to do.
  void zoom_in() {
    show(ramp_series());
    wheel(middle("y"), 2);
  }
  void place_cursors() {
    show(ramp_series());
    click_at(point("y", 2.0, 0.0), Qt::ShiftModifier);
    click_at(point("y", 4.0, 0.0), Qt::ControlModifier);
  }

 protected:
  void SetUp() override {
    // The window must be up before `prepare` uses it, and the ticks are slowed before `prepare`
    // may start a run.
    ToolsTest::SetUp();
    slow_ticks();
    GetParam().prepare(*this);
    // Stops a run begun by `prepare` from moving on by itself. It still counts as running or
    // paused, so Space and Ctrl+R find the state they need.
    tick_timer_of(gui).stop();
  }
};

TEST_P(Shortcuts, FireOutsideFields) {
  const KeyCase& c = GetParam();
  // The plot takes no text, so the key is free to act as a shortcut.
  key(plot_of(gui), c.key, c.mods);
  tick_timer_of(gui).stop();
  EXPECT_TRUE(c.fired(*this));
}

TEST_P(Shortcuts, DoNotFireWhileTypingInField) {
  const KeyCase& c = GetParam();
  type_into(field(gui, "Kp:"), "2");
  // The same key as in the test above, but with the focus in a field, where it belongs to the text
  // being edited.
  key(field(gui, "Kp:"), c.key, c.mods);
  tick_timer_of(gui).stop();
  EXPECT_FALSE(c.fired(*this));
  // Space and F also leave a character, which shows that the key reached the field and was not
  // just swallowed. The field held "2" before.
  if (c.key == Qt::Key_Space) {
    EXPECT_EQ(field(gui, "Kp:")->text(), "2 ") << "Space types a blank";
  } else if (c.key == Qt::Key_F) {
    EXPECT_EQ(field(gui, "Kp:")->text(), "2f");
  }
}

void start_run(Shortcuts& t) { t.window().driver().start(); }
void nothing(Shortcuts&) {}

INSTANTIATE_TEST_SUITE_P(
    Keys, Shortcuts,
    ::testing::Values(
        KeyCase{"space_starts_when_idle", Qt::Key_Space, {}, nothing, [](Shortcuts& t) { return is_running(&t.window()); }},
        KeyCase{"space_pauses_a_run", Qt::Key_Space, {}, start_run, [](Shortcuts& t) { return is_paused(&t.window()); }},
        KeyCase{"space_resumes_a_paused_run", Qt::Key_Space, {},
                [](Shortcuts& t) {
                  // Starting and then toggling once gives a paused run, so `fired` is false until
                  // Space toggles it again.
                  t.window().driver().start();
                  t.window().driver().toggle_pause();
                },
                [](Shortcuts& t) { return !is_paused(&t.window()); }},
        KeyCase{"ctrl_r_resets", Qt::Key_R, Qt::ControlModifier, start_run,
                [](Shortcuts& t) { return !is_running(&t.window()) && series_of(&t.window()).empty(); }},
        KeyCase{"ctrl_s_saves", Qt::Key_S, Qt::ControlModifier, start_run,
                [](Shortcuts& t) { return t.save_count() == 1; }},
        KeyCase{"ctrl_o_loads", Qt::Key_O, Qt::ControlModifier, nothing,
                [](Shortcuts& t) { return t.open_count() == 1; }},
        KeyCase{"ctrl_e_exports", Qt::Key_E, Qt::ControlModifier, nothing,
                [](Shortcuts& t) { return t.export_count() == 1; }},
        KeyCase{"f_follows_live", Qt::Key_F, {}, [](Shortcuts& t) { t.zoom_in(); },
                [](Shortcuts& t) { return navigation_of(&t.window())->following(); }},
        KeyCase{"esc_removes_cursors", Qt::Key_Escape, {}, [](Shortcuts& t) { t.place_cursors(); },
                [](Shortcuts& t) { return !cursors_of(&t.window())->index(Which::A).has_value(); }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- tooltips, names, the button row -------------------------------------------

TEST_F(ToolsTest, EverySettingHasPolishTooltipWithMeaningAndDefault) {
  // The labels are the keys by which a setting is found, so the blanks after "a:" and its
  // neighbours must stay.
  for (ParamField* f : {&param(gui, "a:    "), &param(gui, "b:    "), &param(gui, "c:    "), &param(gui, "k:    "),
                        &param(gui, "Kp:"), &param(gui, "Ki:"), &param(gui, "Kd:"), &param(gui, "u_min:"),
                        &param(gui, "u_max:"), &param(gui, "x_min:"), &param(gui, "x_max:"), &param(gui, "Baza:"),
                        &param(gui, "Amplituda:"), &param(gui, "Częstotliwość:"), &param(gui, "dt [s]:"),
                        &param(gui, "Okno [s]:"), &param(gui, "Amplituda zakłócenia:"), &param(gui, "Opóźnienie [s]:"),
                        &param(gui, "Tt [s]:"), &param(gui, "u_wył:"), &param(gui, "u_zał:"),
                        &param(gui, "Skok obciążenia:"), &param(gui, "od t [s]:")}) {
    const QString tip = f->edit->toolTip();
    // The tooltip must begin with the first word of the label without its colon: "dt [s]:" becomes
    // "dt [s]" and then "dt", and "a:    " becomes "a".
    EXPECT_TRUE(tip.startsWith(f->label.trimmed().chopped(1).section(' ', 0, 0))) << tip.toStdString();
    // The number comes from the field's own default, so changing a default without its tooltip
    // fails here.
    EXPECT_TRUE(tip.endsWith("Domyślnie " + QString::fromStdString(regsim::format_number(f->default_value)) + "."))
        << tip.toStdString();
  }
  // The text must say that Kd is the gain of the derivative term and not the derivative time, two
  // ways of setting a controller that are easily confused.
  EXPECT_TRUE(field(gui, "Kd:")->toolTip().contains("wzmocnienie członu różniczkującego (nie czas różniczkowania)"));
  EXPECT_TRUE(field(gui, "dt [s]:")->toolTip().contains("w sekundach"));
  EXPECT_TRUE(field(gui, "Częstotliwość:")->toolTip().contains("w Hz"));
  for (QWidget* w : std::initializer_list<QWidget*>{list(gui, "Typ:"), list(gui, "Typ SP:"), list(gui, "Typ obiektu:"),
                                                    list(gui, "Anti-windup:"), check(gui, "Zakłócenie obciążenia"),
                                                    check(gui, "Włącz regulator"), check(gui, "Dodaj zakłócenie"), check(gui, "y"),
                                                    check(gui, "u"), check(gui, "e"), check(gui, "SP")}) {
    EXPECT_TRUE(w->toolTip().contains("Domyślnie")) << w->accessibleName().toStdString();
  }
  // These fields show results and have no default, so having some tooltip is enough.
  for (QWidget* w : std::initializer_list<QWidget*>{field(gui, "t:"), field(gui, "wartość:"), field(gui, "A–B:"), field(gui, "Δwartość")}) {
    EXPECT_FALSE(w->toolTip().isEmpty()) << w->accessibleName().toStdString();
  }
}

TEST_F(ToolsTest, ButtonsNameTheirShortcutsAndKeepTheirRows) {
  // Start and Pauza name the same key, because Space starts an idle run and pauses or resumes a
  // started one.
  const std::pair<QPushButton*, const char*> shortcuts[] = {
      {button(gui, "Start"), "Skrót: Spacja"}, {button(gui, "Pauza"), "Skrót: Spacja"}, {button(gui, "Reset"), "Skrót: Ctrl+R"},
      {button(gui, "Zapisz CSV"), "Skrót: Ctrl+S"},  {button(gui, "Wczytaj CSV"), "Skrót: Ctrl+O"},  {button(gui, "Eksportuj wykres"), "Skrót: Ctrl+E"},
      {button(gui, "Śledź na żywo"), "Skrót: F"}};
  for (const auto& [button, text] : shortcuts) {
    EXPECT_TRUE(button->toolTip().contains(text)) << button->text().toStdString();
  }
  EXPECT_TRUE(field(gui, "A–B:")->toolTip().contains("Esc"));

  // The run buttons in one row up to "Zamknij" at its right end; the plot
  // tools on the line of the A–B cursor fields, in the tab of the plots.
  const auto left_of = [](QWidget* w) { return w->mapTo(w->window(), QPoint(0, 0)).x(); };
  // Positions are taken in the window's coordinates, so widgets with different parents can be
  // compared.
  const auto top_of = [](QWidget* w) { return w->mapTo(w->window(), QPoint(0, 0)).y(); };
  const QList<QWidget*> runs{button(gui, "Start"), button(gui, "Pauza"), button(gui, "Reset"), button(gui, "Zapisz CSV"),
                             button(gui, "Wczytaj CSV"),  button(gui, "Zamknij")};
  const QList<QWidget*> tools{field(gui, "Δwartość"), button(gui, "Śledź na żywo"), button(gui, "Odniesienie"), button(gui, "Eksportuj wykres")};
  for (const QList<QWidget*>* row : {&runs, &tools}) {
    for (int i = 0; i + 1 < row->size(); ++i) {
      // The right edge of each widget must lie before the left edge of the next, so they neither
      // overlap nor change places.
      EXPECT_LT(left_of((*row)[i]) + (*row)[i]->width(), left_of((*row)[i + 1]))
          << (*row)[i + 1]->accessibleName().toStdString();
      // Fields and buttons may differ in height, so the middles are compared, not the tops: a
      // field 24 high at 100 and a button 30 high at 97 both have their middle at 112.
      EXPECT_EQ(top_of((*row)[i]) + (*row)[i]->height() / 2, top_of((*row)[i + 1]) + (*row)[i + 1]->height() / 2)
          << (*row)[i + 1]->accessibleName().toStdString();
    }
  }
  // Both rectangles are in the parent's coordinates, so their right edges can be compared
  // directly.
  EXPECT_EQ(button(gui, "Zamknij")->geometry().right(), button(gui, "Zamknij")->parentWidget()->contentsRect().right());
  EXPECT_TRUE(tabs_of(gui)->widget(0)->isAncestorOf(button(gui, "Eksportuj wykres")));
  // A row too wide for the window would raise the layout's minimum width and push the window past
  // 1100.
  EXPECT_EQ(root->width(), 1100) << "the buttons fit the window";

  for (QPushButton* b : {button(gui, "Śledź na żywo"), button(gui, "Odniesienie"), button(gui, "Eksportuj wykres")}) {
    EXPECT_EQ(b->accessibleName(), b->text());
  }
  EXPECT_EQ(button(gui, "Śledź na żywo")->text(), "Śledź na żywo");
  EXPECT_EQ(button(gui, "Eksportuj wykres")->text(), "Eksportuj wykres");
  const QList<QAction*> actions = button(gui, "Odniesienie")->menu()->actions();
  QStringList texts;
  for (QAction* a : actions) texts << a->text();
  // Checks the order of the menu as well as its texts. The tests above find these actions by the
  // same words.
  EXPECT_EQ(texts, (QStringList{"Zachowaj jako odniesienie", "Wczytaj odniesienie", "Usuń odniesienie"}));
  bool found = false;
  // The label is looked up by its text, and its buddy must be the very field beside it. A label
  // with the right text but no such link does not count.
  for (QLabel* l : gui->findChildren<QLabel*>()) found |= l->text() == "A–B:" && l->buddy() == field(gui, "A–B:");
  EXPECT_TRUE(found);
}

}  // namespace
