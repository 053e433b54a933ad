// The tuning map side of the window: the tab beside the analysis, fed with
// the run's settings and the gain fields.
#include <QTabWidget>

#include "analysis_tab.h"
#include "control_system_gui.h"
#include "tuning_map_plot.h"
#include "tuning_map_tab.h"

void ControlSystemGUI::add_map_tab() {
  // The whole of the run's settings, so whatever the loop comes to hold
  // (limits, setpoint, dead time, load) the map's runs hold too.
  map_tab = new TuningMapTab({&kp, &Ti, &Td}, [this] { return run_.settings(); });
  map_tab->plot->setMinimumSize(300, 220);
  plot_tabs->addTab(map_tab, "Mapa nastaw");
  connect(map_tab, &TuningMapTab::status_message, this, &ControlSystemGUI::show_status);
  connect(map_tab, &TuningMapTab::export_requested, this, &ControlSystemGUI::export_plot);
}

QCustomPlot& ControlSystemGUI::shown_plot() {
  if (plot_tabs && map_tab && plot_tabs->currentWidget() == map_tab) return *map_tab->plot;
  if (plot_tabs && analysis_tab && plot_tabs->currentWidget() == analysis_tab) return analysis_tab->shown_plot();
  return *plot;
}
