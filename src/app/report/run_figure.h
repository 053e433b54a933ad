#pragma once

#include <QString>
#include <QStringList>
#include <memory>

#include "files/exercise.h"
#include "plot/plot_index.h"
#include "plot/plot_view.h"
#include "run/run.h"

// The figure of a run as the window's "Eksportuj wykres" draws it (the
// panels its plot switches show, the limits shaded in the u panel), made
// without a window for a batch run or a graded solution. It shows the run
// it is given, which must outlive it.
class RunFigure {
 public:
  // The figure's size in device units, as a plot of the window would be.
  static constexpr QSize kSize{760, 460};

  RunFigure(const regsim::Run& run, const Exercise& exercise);

  // A line above the panels, wrapped to the figure's width.
  void set_title(const QStringList& items);
  // Saves it as export_plot does (PNG, SVG or PDF by the suffix); returns
  // why it was not saved, in Polish, or an empty text.
  QString save(const QString& path);
  QCustomPlot& plot() { return *plot_; }

 private:
  regsim::PlotIndex index_;
  std::unique_ptr<PlotView> plot_;
};
