/*
 * Places two cursors on samples of a run and shows them as lines over the plot, with their
 * difference in two fields. A click or a call to place() stores a Mark, which names a sample by
 * its series generation and its count from the start of the run, not by its present index. Before
 * every repaint refresh() drops the marks whose samples are gone, draws the lines again and
 * rewrites the fields, so index() is the one place where a mark becomes an index.
 */
#include "plot/plot_cursors.h"

#include <QLineEdit>
#include <QMouseEvent>

#include "figures/loop_figures.h"
#include "plot/plot_view.h"
#include "plot/readout.h"

namespace {

// Four significant digits, as the quality figures: a difference of 0.0012
// between two close samples must not read 0.00.
QString difference_text(double x) { return QString::fromStdString(regsim::figure_text(x)); }

// Read-only for the user, written only here.
void put_text(QLineEdit* field, const QString& text) {
  // This runs before every repaint, and setting an equal text would still clear a selection the
  // user is making to copy the value.
  if (field->text() == text) return;
  field->setText(text);
  field->setCursorPosition(0);
}

const QColor kColourA(255, 127, 14);
const QColor kColourB(148, 103, 189);

}  // namespace

// The series and its index are held by reference, so they must outlive this object, which the plot
// owns as its parent.
PlotCursors::PlotCursors(PlotView* plot, const regsim::RunSeries& series, const regsim::PlotIndex& index,
                         QLineEdit* time_field, QLineEdit* value_field)
    : QObject(plot), plot_(plot), series_(series), index_(index), time_field_(time_field), value_field_(value_field) {
  connect(plot, &QCustomPlot::mousePress, this, &PlotCursors::on_press);
  // Lines and fields are brought up to date once per repaint, not per tick.
  connect(plot, &QCustomPlot::beforeReplot, this, &PlotCursors::refresh);
}

void PlotCursors::place(Which which, double time, const QString& panel) {
  const auto i = regsim::nearest_sample(series_, index_, time);
  if (!i) return;
  // The position counts the dropped samples too, so it stays true as old ones go: with 1000
  // dropped, index 20 is stored as 1020.
  mark(which) = Mark{series_.generation(), series_.dropped() + *i};
  panel_ = panel;
  refresh();
  plot_->request_repaint();
}

void PlotCursors::clear() {
  a_.reset();
  b_.reset();
  refresh();
  plot_->request_repaint();
}

// Turns a mark back into an index: position 1020 is index 5 once 1015 samples are dropped, and
// nothing once 1021 are. The comparison with dropped() must come before the subtraction, which is
// unsigned and would wrap round to a huge number.
std::optional<std::size_t> PlotCursors::index(Which which) const {
  const std::optional<Mark>& m = mark(which);
  if (!m || m->generation != series_.generation() || m->position < series_.dropped()) return std::nullopt;
  const auto i = static_cast<std::size_t>(m->position - series_.dropped());
  if (i >= series_.size()) return std::nullopt;
  return i;
}

void PlotCursors::on_press(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const Qt::KeyboardModifiers mods = event->modifiers();
  // A plain left click is ignored here. With both keys held, Shift wins and A is placed.
  if (!(mods & (Qt::ShiftModifier | Qt::ControlModifier))) return;
  const QString panel = plot_->panel_at(event->position());
  if (panel.isEmpty()) return;
  const double time = plot_->panel_rect(panel)->axis(QCPAxis::atBottom)->pixelToCoord(event->position().x());
  place(mods & Qt::ShiftModifier ? Which::A : Which::B, time, panel);
}

// The order matters: marks without a sample are forgotten first, so the lines and the fields are
// worked out from the same cursors.
void PlotCursors::refresh() {
  forget_gone();
  draw_lines();
  show_difference();
}

void PlotCursors::forget_gone() {
  for (Which w : {Which::A, Which::B}) {
    if (mark(w) && !index(w)) mark(w).reset();
  }
}

void PlotCursors::draw_lines() {
  // The panels may have been rebuilt since the last repaint: the lines are
  // made afresh for the panels shown now.
  for (const QPointer<QCPAbstractItem>& item : items_) {
    // The pointer is null if the plot has already deleted the item, and then there is nothing left
    // to remove.
    if (item) plot_->removeItem(item);
  }
  items_.clear();
  const QStringList panels = PlotView::active_panels(plot_->switches());
  for (Which w : {Which::A, Which::B}) {
    const auto i = index(w);
    if (!i) continue;
    const double t = series_.t_data()[*i];
    const QColor colour = w == Which::A ? kColourA : kColourB;
    for (const QString& panel : panels) {
      QCPAxisRect* rect = plot_->panel_rect(panel);
      auto* line = new QCPItemStraightLine(plot_);
      line->setPen(QPen(colour, 1.5, w == Which::A ? Qt::SolidLine : Qt::DashLine));
      line->setClipAxisRect(rect);
      for (QCPItemPosition* p : {line->point1, line->point2}) p->setAxes(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
      // A straight line has no ends: the heights 0 and 1 only give it a direction, and equal times
      // make it vertical. The clip rectangle cuts it to its panel.
      line->point1->setCoords(t, 0.0);
      line->point2->setCoords(t, 1.0);
      items_ << line;
    }
    // The label goes on the first panel, and front() must not be called on an empty list.
    if (panels.isEmpty()) continue;
    QCPAxisRect* top = plot_->panel_rect(panels.front());
    auto* label = new QCPItemText(plot_);
    label->setText(w == Which::A ? "A" : "B");
    label->setColor(colour);
    label->setClipAxisRect(top);
    label->position->setAxes(top->axis(QCPAxis::atBottom), top->axis(QCPAxis::atLeft));
    label->position->setAxisRect(top);
    // The height is a fraction of the panel, 0 being its top edge, while the horizontal place
    // stays a time. The letter thus follows its line but keeps to the top when the value axis is
    // zoomed.
    label->position->setTypeY(QCPItemPosition::ptAxisRectRatio);
    label->position->setCoords(t, 0.0);
    label->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setPadding(QMargins(3, 1, 3, 1));
    items_ << label;
  }
}

// Both differences are B − A and keep their sign: A at 2 s and B at 1.5 s give -0.5. With one
// cursor missing both fields are emptied.
void PlotCursors::show_difference() {
  const auto a = index(Which::A), b = index(Which::B);
  if (!a || !b) {
    put_text(time_field_, {});
    put_text(value_field_, {});
    return;
  }
  // The value the panel's readout would name: y over the y panel unless only
  // the setpoint is shown there.
  QString name = panel_;
  regsim::Sample::Column column = regsim::Sample::Y;
  if (panel_ == "u") {
    column = regsim::Sample::U;
  } else if (panel_ == "e") {
    column = regsim::Sample::E;
  } else if (!plot_->switches().y) {
    name = "sp";
    column = regsim::Sample::SP;
  }
  const std::deque<double>& v = series_.column(column);
  put_text(time_field_, difference_text(series_.t_data()[*b] - series_.t_data()[*a]));
  put_text(value_field_, "Δ" + name + "=" + difference_text(v[*b] - v[*a]));
}
