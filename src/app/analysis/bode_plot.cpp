/*
 * Draws the open loop's magnitude and phase in two stacked panels and marks the stability margins
 * on them. The graphs are created once and refilled for each loop, while the marks are plot items
 * thrown away and rebuilt each time. A redraw has a fixed order: old marks go, curves are filled,
 * axis ranges are set, and only then are new marks added, because they read those ranges. Margin
 * labels are placed again after every layout, when the panel widths are known. The choice of
 * sensitivity curves is remembered between loops.
 */
#include "analysis/bode_plot.h"

#include <QFontMetrics>

#include <algorithm>
#include <cmath>

#include "analysis/delayed_loop.h"
#include "analysis/loop_analysis_text.h"

namespace {

constexpr int bode_point_count = 400;

const QColor gain_colour(200, 0, 0);
const QColor phase_colour(0, 110, 200);

QString label_text(const std::string& s) { return QString::fromStdString(s); }

// The curve's value at ω, read off between the two points around it.
double interpolate(const std::vector<regsim::BodePoint>& points, double omega, double regsim::BodePoint::*field) {
  // The points must rise in ω. Starting at 1 guarantees a left neighbour; an ω below the first
  // point is extrapolated from the first pair.
  for (std::size_t i = 1; i < points.size(); ++i) {
    if (points[i].omega >= omega) {
      const auto& p = points[i - 1];
      const auto& q = points[i];
      // Linear in log ω, to match the logarithmic axis: between -90° at ω = 1 and -180° at ω = 10,
      // ω = 3.162 gives t = 0.5 and so -135°. Frequencies must be positive and neighbours
      // distinct.
      const double t = std::log(omega / p.omega) / std::log(q.omega / p.omega);
      return p.*field + t * (q.*field - p.*field);
    }
  }
  // Past the last point its value is held.
  return points.empty() ? 0.0 : points.back().*field;
}

}  // namespace

BodePlot::BodePlot(QWidget* parent) : QCustomPlot(parent) {
  setAccessibleName("Charakterystyka Bodego");
  connect(this, &QCustomPlot::afterLayout, this, &BodePlot::place_labels);
  // Clearing the layout destroys the default axis rect together with its axes and legend. From
  // here on every graph must be given its axes explicitly, and the legend has to be a new one.
  plotLayout()->clear();
  magnitude_rect_ = new QCPAxisRect(this);
  phase_rect_ = new QCPAxisRect(this);
  plotLayout()->addElement(0, 0, magnitude_rect_);
  plotLayout()->addElement(1, 0, phase_rect_);
  // Equal left and right margins keep the same ω at the same x in both panels, however wide their
  // tick labels are. The group ties margins only; show_loop sets both ranges.
  auto* margins = new QCPMarginGroup(this);
  for (QCPAxisRect* rect : {magnitude_rect_.data(), phase_rect_.data()}) {
    rect->setMarginGroup(QCP::msLeft | QCP::msRight, margins);
    QCPAxis* omega = rect->axis(QCPAxis::atBottom);
    omega->setScaleType(QCPAxis::stLogarithmic);
    omega->setTicker(QSharedPointer<QCPAxisTickerLog>(new QCPAxisTickerLog));
    omega->setNumberFormat("eb");
    omega->setNumberPrecision(0);
  }
  magnitude_rect_->axis(QCPAxis::atLeft)->setLabel("|L| [dB]");
  phase_rect_->axis(QCPAxis::atLeft)->setLabel("faza L [°]");
  phase_rect_->axis(QCPAxis::atBottom)->setLabel("ω [rad/s]");
  auto phase_ticks = QSharedPointer<QCPAxisTickerFixed>(new QCPAxisTickerFixed);
  phase_ticks->setTickStep(45.0);
  // Ticks may thin out only to whole multiples of 45°, so they stay on round angles whatever the
  // range.
  phase_ticks->setScaleStrategy(QCPAxisTickerFixed::ssMultiples);
  phase_rect_->axis(QCPAxis::atLeft)->setTicker(phase_ticks);

  magnitude_ = addGraph(magnitude_rect_->axis(QCPAxis::atBottom), magnitude_rect_->axis(QCPAxis::atLeft));
  magnitude_->setPen(QPen(Qt::black, 1.5));
  magnitude_->setName("L model ciągły");
  phase_ = addGraph(phase_rect_->axis(QCPAxis::atBottom), phase_rect_->axis(QCPAxis::atLeft));
  phase_->setPen(QPen(Qt::black, 1.5));
  // The loop as simulated, dashed beside the model it approximates.
  const QPen simulated_pen(QColor(150, 60, 170), 1.5, Qt::DashLine);
  simulated_magnitude_ = addGraph(magnitude_rect_->axis(QCPAxis::atBottom), magnitude_rect_->axis(QCPAxis::atLeft));
  simulated_magnitude_->setPen(simulated_pen);
  simulated_magnitude_->setName("L symulacji");
  simulated_phase_ = addGraph(phase_rect_->axis(QCPAxis::atBottom), phase_rect_->axis(QCPAxis::atLeft));
  simulated_phase_->setPen(simulated_pen);
  sensitivity_ = addGraph(magnitude_rect_->axis(QCPAxis::atBottom), magnitude_rect_->axis(QCPAxis::atLeft));
  sensitivity_->setPen(QPen(QColor(230, 120, 0), 1.2));
  sensitivity_->setName("|S|");
  complementary_ = addGraph(magnitude_rect_->axis(QCPAxis::atBottom), magnitude_rect_->axis(QCPAxis::atLeft));
  complementary_->setPen(QPen(QColor(0, 150, 120), 1.2));
  complementary_->setName("|T|");
  legend_ = new QCPLegend;
  magnitude_rect_->insetLayout()->addElement(legend_, Qt::AlignTop | Qt::AlignRight);
  legend_->setLayer("legend");
  legend_->setBrush(QColor(255, 255, 255, 200));
  legend_->setBorderPen(QPen(Qt::lightGray));
  legend_->setRowSpacing(0);
  legend_->setIconSize(18, 8);
  legend_->setMargins(QMargins(3, 1, 3, 1));
  QFont small = legend_->font();
  small.setPointSizeF(small.pointSizeF() * 0.8);
  legend_->setFont(small);
  // The phase graphs share the pens of these two and need no entries of their own. The |S| and |T|
  // entries come and go in show_sensitivities.
  for (QCPGraph* graph : {magnitude_.data(), simulated_magnitude_.data()}) graph->addToLegend(legend_);

  note_ = new QCPItemText(this);
  // The note is centred on the whole widget, across both panels, so it must not be clipped to
  // either of them.
  note_->setClipToAxisRect(false);
  note_->position->setType(QCPItemPosition::ptViewportRatio);
  note_->position->setCoords(0.5, 0.5);
  note_->setColor(Qt::darkGray);
  // Two centred lines: one line is wider than the plot in a small window.
  note_->setTextAlignment(Qt::AlignHCenter);
}

// The pointers turn null when clear_marks deletes the items, so a margin that was not drawn reads
// as an empty string.
QString BodePlot::gain_margin_label() const { return gain_label_ ? gain_label_->text() : QString(); }
QString BodePlot::phase_margin_label() const { return phase_label_ ? phase_label_->text() : QString(); }
QString BodePlot::note() const { return note_->visible() ? note_->text() : QString(); }

void BodePlot::show_loop(const regsim::LoopAnalysis& analysis, const std::vector<regsim::BodePoint>& simulated) {
  // Marks and data go first, so the early return below leaves no trace of the previous loop.
  clear_marks();
  for (QCPGraph* graph : {magnitude_.data(), phase_.data(), simulated_magnitude_.data(), simulated_phase_.data(),
                          sensitivity_.data(), complementary_.data()}) {
    graph->data()->clear();
  }
  if (!analysis.transfer) {
    note_->setText(analysis.scope == regsim::AnalysisScope::NonlinearController
                       ? "Regulator nieliniowy:\ntransmitancja L(jω) nie istnieje"
                       : "Brak zamkniętej pętli\nz regulatorem PID: nie ma L(jω)");
    note_->setVisible(true);
    replot(QCustomPlot::rpQueuedReplot);
    return;
  }
  note_->setVisible(false);
  const auto points = regsim::bode_points(*analysis.transfer, bode_point_count);
  QVector<double> omega, magnitude, phase;
  for (const auto& p : points) {
    omega << p.omega;
    magnitude << p.magnitude_db;
    phase << p.phase_deg;
  }
  // The last argument says the keys are already sorted, which spares a sort; the points have to
  // come in rising ω.
  magnitude_->setData(omega, magnitude, true);
  phase_->setData(omega, phase, true);
  QVector<double> simulated_omega, simulated_magnitude, simulated_phase;
  for (const auto& p : simulated) {
    simulated_omega << p.omega;
    simulated_magnitude << p.magnitude_db;
    simulated_phase << p.phase_deg;
  }
  // An empty vector leaves the dashed curves empty too.
  simulated_magnitude_->setData(simulated_omega, simulated_magnitude, true);
  simulated_phase_->setData(simulated_omega, simulated_phase, true);
  fill_sensitivities(analysis, omega);
  for (QCPAxisRect* rect : {magnitude_rect_.data(), phase_rect_.data()}) {
    rect->axis(QCPAxis::atBottom)->setRange(analysis.transfer->omega_low, analysis.transfer->omega_high);
  }
  QCPAxis* db = magnitude_rect_->axis(QCPAxis::atLeft);
  // The model's curve alone sets the range, which is then widened to at least -10…10 dB: -60…5
  // becomes -60…10.
  magnitude_->rescaleValueAxis();
  // The 0 dB line is where the phase margin is read: keep it in view.
  db->setRange(QCPRange(std::min(db->range().lower, -10.0), std::max(db->range().upper, 10.0)));
  add_level(magnitude_rect_, 0.0);
  QCPAxis* degrees = phase_rect_->axis(QCPAxis::atLeft);
  phase_->rescaleValueAxis();
  degrees->setRange(QCPRange(degrees->range().lower - 10.0, degrees->range().upper + 10.0));

  std::optional<double> phase_at_crossover;
  if (analysis.phase_margin && analysis.phase_margin->frequency) {
    phase_at_crossover = interpolate(points, *analysis.phase_margin->frequency, &regsim::BodePoint::phase_deg);
    // The level the margin is measured from, on the turn where the unwrapped curve runs: a phase
    // of -480° with a margin of 60° gives -540°. The lower end is moved 10° below it so that the
    // mark's foot is visible.
    const double level = *phase_at_crossover - analysis.phase_margin->value;
    degrees->setRange(QCPRange(std::min(degrees->range().lower, level - 10.0), degrees->range().upper));
  }
  // -180° (and the same level whole turns away) is where the gain margin
  // is read and the phase margin measured from.
  const double first_level = -180.0 + 360.0 * std::ceil((degrees->range().lower + 180.0) / 360.0);
  for (double level = first_level; level <= degrees->range().upper; level += 360.0) add_level(phase_rect_, level);

  // The marks come after the last range change, since their dashed guide lines copy the axis
  // limits as they stand now.
  if (analysis.gain_margin && analysis.gain_margin->frequency) mark_gain_margin(*analysis.gain_margin);
  if (phase_at_crossover) mark_phase_margin(*analysis.phase_margin, *phase_at_crossover);
  mark_ms(analysis);
  replot(QCustomPlot::rpQueuedReplot);
}

void BodePlot::show_sensitivities(bool sensitivity, bool complementary) {
  // Kept for the next show_loop, where fill_sensitivities and mark_ms read them.
  show_sensitivity_ = sensitivity;
  show_complementary_ = complementary;
  for (auto [graph, shown] : {std::pair{sensitivity_.data(), sensitivity}, {complementary_.data(), complementary}}) {
    graph->setVisible(shown);
    if (shown) {
      // Adding a graph that is already listed makes no second entry, so repeated calls with the
      // same choice do no harm.
      graph->addToLegend(legend_);
    } else {
      graph->removeFromLegend(legend_);
    }
  }
  if (ms_label_) ms_label_->setVisible(sensitivity);
  if (ms_mark_) ms_mark_->setVisible(sensitivity);
  replot(QCustomPlot::rpQueuedReplot);
}

void BodePlot::fill_sensitivities(const regsim::LoopAnalysis& analysis, const QVector<double>& omega) {
  QVector<double> s, t;
  for (const double w : omega) {
    const std::complex<double> L = regsim::loop_at(*analysis.transfer, w);
    // For L = -0.5, |S| = 1/0.5 = 2, or 6.02 dB, and |T| = 0.5/0.5 = 1, or 0 dB.
    s << 20.0 * std::log10(1.0 / std::abs(1.0 + L));
    t << 20.0 * std::log10(std::abs(L / (1.0 + L)));
  }
  sensitivity_->setData(omega, s, true);
  complementary_->setData(omega, t, true);
  // The data is filled even while the curves are hidden, so that turning them on needs no new
  // calculation.
  sensitivity_->setVisible(show_sensitivity_);
  complementary_->setVisible(show_complementary_);
}

// Ms where |S| peaks, when that is inside the plotted span.
void BodePlot::mark_ms(const regsim::LoopAnalysis& analysis) {
  const auto& peak = analysis.sensitivity_peak;
  const QCPRange span = magnitude_rect_->axis(QCPAxis::atBottom)->range();
  if (!peak || !std::isfinite(peak->frequency) || !span.contains(peak->frequency)) return;
  ms_mark_ = new QCPItemTracer(this);
  ms_mark_->setClipAxisRect(magnitude_rect_);
  ms_mark_->position->setAxes(magnitude_rect_->axis(QCPAxis::atBottom), magnitude_rect_->axis(QCPAxis::atLeft));
  // The peak is a plain ratio and the axis is in dB: 2 is placed at 6.02 dB, while the label
  // writes the ratio itself.
  ms_mark_->position->setCoords(peak->frequency, 20.0 * std::log10(peak->value));
  ms_mark_->setStyle(QCPItemTracer::tsCircle);
  ms_mark_->setSize(7);
  ms_mark_->setPen(QPen(QColor(230, 120, 0), 1.5));
  ms_label_ = new QCPItemText(this);
  ms_label_->setClipAxisRect(magnitude_rect_);
  // With the tracer as parent the coordinates become pixel offsets, 6 right and 4 up, so the label
  // follows the peak when the axes change.
  ms_label_->position->setParentAnchor(ms_mark_->position);
  ms_label_->position->setCoords(6, -4);
  ms_label_->setPositionAlignment(Qt::AlignBottom | Qt::AlignLeft);
  ms_label_->setColor(QColor(200, 100, 0));
  ms_label_->setText("Ms = " + label_text(regsim::fixed_text(peak->value, 3)));
  ms_mark_->setVisible(show_sensitivity_);
  ms_label_->setVisible(show_sensitivity_);
}

void BodePlot::clear_marks() {
  // Runs backwards because each removal shifts the later indices down. The note is spared: the
  // constructor makes it once and show_loop reuses it.
  for (int i = itemCount() - 1; i >= 0; --i) {
    if (item(i) != note_) removeItem(i);
  }
  label_texts_.clear();
}

// At the phase crossover |L| falls short of 0 dB by the gain margin.
void BodePlot::mark_gain_margin(const regsim::Margin& margin) {
  const double omega = *margin.frequency;
  // A margin of 12 dB draws the segment from 0 down to -12 dB. The caller has checked that the
  // frequency is present.
  add_segment(magnitude_rect_, omega, 0.0, -margin.value, gain_colour);
  // add_segment gives a solid 2-pixel line; the guide through the other panel replaces that pen
  // with a thin dashed one.
  add_segment(phase_rect_, omega, phase_rect_->axis(QCPAxis::atLeft)->range().lower,
              phase_rect_->axis(QCPAxis::atLeft)->range().upper, gain_colour)
      ->setPen(QPen(gain_colour, 1, Qt::DashLine));
  const QString value = label_text(regsim::fixed_text(margin.value, 2)) + " dB";
  gain_label_ = add_label(magnitude_rect_, omega, 0.08, "Zapas wzmocnienia " + value, gain_colour, value);
}

// At the gain crossover the phase lies the phase margin above -180° (or
// the same level shifted by whole turns, as the unwrapped curve runs).
void BodePlot::mark_phase_margin(const regsim::Margin& margin, double phase_at_crossover) {
  const double omega = *margin.frequency;
  // The same level show_loop made room for, so the segment's foot falls inside the axis.
  const double level = phase_at_crossover - margin.value;
  add_segment(phase_rect_, omega, level, phase_at_crossover, phase_colour);
  add_segment(magnitude_rect_, omega, magnitude_rect_->axis(QCPAxis::atLeft)->range().lower,
              magnitude_rect_->axis(QCPAxis::atLeft)->range().upper, phase_colour)
      ->setPen(QPen(phase_colour, 1, Qt::DashLine));
  const QString value = label_text(regsim::fixed_text(margin.value, 2)) + "°";
  phase_label_ = add_label(phase_rect_, omega, 0.08, "Zapas fazy " + value, phase_colour, value);
}

QCPItemText* BodePlot::add_label(QCPAxisRect* rect, double omega, double y_ratio, const QString& text,
                                 const QColor& colour, const QString& short_text) {
  auto* label = new QCPItemText(this);
  label->setClipAxisRect(rect);
  label->position->setAxes(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
  label->position->setAxisRect(rect);
  // Mixed coordinates: x stays tied to the frequency, while y is a share of the panel's height
  // from the top. The label thus keeps its height whatever the dB or phase range.
  label->position->setTypeX(QCPItemPosition::ptPlotCoords);
  label->position->setTypeY(QCPItemPosition::ptAxisRectRatio);
  label->position->setCoords(omega, y_ratio);
  label->setPositionAlignment(Qt::AlignTop | Qt::AlignLeft);
  // Registered before place_labels runs, because that walks this list. Both texts are stored, as
  // the label itself may be showing only the short one and must get the full text back when the
  // panel grows.
  label_texts_.push_back({label, rect, omega, text, short_text.isEmpty() ? text : short_text});
  label->setColor(colour);
  label->setText(text);
  place_labels();
  return label;
}

void BodePlot::place_labels() {
  for (const LabelText& l : label_texts_) {
    if (!l.label || !l.rect) continue;
    // The first guess compares shares of the logarithmic span: in 0.1…100, ω = 10 lies at 2/3,
    // above 0.55, so its label goes to the left of the line.
    const QCPRange span = l.rect->axis(QCPAxis::atBottom)->range();
    // Before the first layout the panel has no size: by the frequency alone.
    bool right_half = std::log(l.omega / span.lower) > 0.55 * std::log(span.upper / span.lower);
    QString shown = l.full;
    if (l.rect->width() > 0) {
      const QFontMetrics metrics(l.label->font());
      const double at = l.rect->axis(QCPAxis::atBottom)->coordToPixel(l.omega);
      const double room_right = l.rect->right() - at;
      const double room_left = at - l.rect->left();
      // The extra 6 pixels cover the 4 of padding and a little air. A text of 150 pixels with 100
      // free on the left and 130 on the right is cut to the number.
      if (metrics.horizontalAdvance(l.full) + 6 > std::max(room_left, room_right)) shown = l.number;
      // Right of the line is preferred; the label moves left only when it doesn't fit there and
      // the left has more room.
      right_half = room_right < metrics.horizontalAdvance(shown) + 6 && room_left > room_right;
    }
    l.label->setText(shown);
    // Right alignment pins the text's right edge to the line, so it runs leftwards. The padding
    // goes on the side touching the line.
    l.label->setPositionAlignment(Qt::AlignTop | (right_half ? Qt::AlignRight : Qt::AlignLeft));
    l.label->setPadding(right_half ? QMargins(0, 0, 4, 0) : QMargins(4, 0, 0, 0));
  }
}

// Draws a vertical segment at one ω, in the panel's own axis coordinates, and returns it so that
// callers can change the pen.
QCPItemLine* BodePlot::add_segment(QCPAxisRect* rect, double omega, double from, double to, const QColor& colour) {
  auto* line = new QCPItemLine(this);
  line->setClipAxisRect(rect);
  for (QCPItemPosition* end : {line->start, line->end}) {
    end->setAxes(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
  }
  line->start->setCoords(omega, from);
  line->end->setCoords(omega, to);
  line->setPen(QPen(colour, 2));
  return line;
}

QCPItemStraightLine* BodePlot::add_level(QCPAxisRect* rect, double value) {
  auto* line = new QCPItemStraightLine(this);
  line->setClipAxisRect(rect);
  for (QCPItemPosition* point : {line->point1, line->point2}) {
    point->setAxes(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
  }
  // A straight line extends endlessly through its two points, so any two different frequencies
  // will do; they must be positive for the logarithmic axis.
  line->point1->setCoords(1.0, value);
  line->point2->setCoords(10.0, value);
  line->setPen(QPen(Qt::gray, 1, Qt::DashDotLine));
  return line;
}
