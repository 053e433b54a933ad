// Analysis side of the window: the tab beside the plots and when it is
// brought up to date.
#include <QCheckBox>
#include <QTabWidget>

#include "analysis_tab.h"
#include "bode_plot.h"
#include "pole_map.h"
#include "control_system_gui.h"

QWidget* ControlSystemGUI::wrap_in_tabs(QWidget* plots) {
  plot_tabs = new QTabWidget;
  plot_tabs->addTab(plots, "Przebiegi");
  analysis_tab = new AnalysisTab({&a, &b, &c, &k, &dt, &kp, &Ti, &Td});
  // Room to read the unit circle with its legend and both Bode panels with
  // their labels, also in a 1000 × 600 window.
  analysis_tab->pole_map->setMinimumSize(300, 200);
  analysis_tab->bode->setMinimumSize(240, 220);
  plot_tabs->addTab(analysis_tab, "Analiza");
  connect(analysis_tab, &AnalysisTab::status_message, this, &ControlSystemGUI::show_status);
  connect(controller_switch, &QCheckBox::toggled, this, &ControlSystemGUI::update_analysis);
  update_analysis();
  return plot_tabs;
}

// Only when the loop in use changes, never while its fields are typed in:
// the tab describes what the next tick computes.
void ControlSystemGUI::update_analysis() {
  if (analysis_tab) analysis_tab->show_loop(control_system, controller_switch->isChecked());
}
