// Analysis side of the window: the tab beside the plots and when it is
// brought up to date.
#include <QCheckBox>
#include <QComboBox>
#include <QTabWidget>

#include "analysis_tab.h"
#include "identification_text.h"
#include "bode_plot.h"
#include "pole_map.h"
#include "control_system_gui.h"
#include "setting_names.h"
#include "quality_figures_frame.h"
#include "setpoint.h"

QWidget* ControlSystemGUI::wrap_in_tabs(QWidget* plots) {
  plot_tabs = new QTabWidget;
  plot_tabs->addTab(plots, "Przebiegi");
  analysis_tab = new AnalysisTab({&a, &b, &c, &k, &dt, &kp, &Ti, &Td, &u_min, &u_max}, run_);
  // Room to read the unit circle with its legend and both Bode panels with
  // their labels, also in a 1000 × 600 window.
  analysis_tab->pole_map->setMinimumSize(300, 200);
  analysis_tab->bode->setMinimumSize(240, 200);
  plot_tabs->addTab(analysis_tab, "Analiza");
  add_map_tab();
  connect(analysis_tab, &AnalysisTab::status_message, this, &ControlSystemGUI::show_status);
  connect(analysis_tab, &AnalysisTab::model_identified, this, &ControlSystemGUI::show_model_curve);
  connect(controller_switch, &QCheckBox::toggled, this, &ControlSystemGUI::update_analysis);
  // The type chosen, not the controller in use: tuning writes the fields
  // that "Zastosuj regulator" then reads for a PID.
  connect(ctrl_type, &QComboBox::currentTextChanged, analysis_tab,
          [this](const QString& type) { analysis_tab->offer_tuning(type == "PID"); });
  // A run's "Nasycenie" may tell that the limits were active.
  if (quality_figures) {
    connect(quality_figures, &QualityFiguresFrame::figures_shown, this,
            [this](const regsim::FigureValues& figures) { check_output_limits(figures.saturation); });
  }
  analysis_tab->offer_tuning(ctrl_type->currentText() == "PID");
  update_analysis();
  return plot_tabs;
}

// Only when the loop in use changes, never while its fields are typed in:
// the tab describes what the next tick computes.
void ControlSystemGUI::update_analysis() {
  if (!analysis_tab) return;
  analysis_tab->show_loop(run_.loop(), controller_switch->isChecked());
  check_output_limits(std::nullopt);
}

void ControlSystemGUI::check_output_limits(std::optional<double> saturation) {
  const auto levels =
      regsim::setpoint_levels(setpoint_kind_of(sp_type->currentText()), sp_base.read(), sp_amp.read());
  analysis_tab->check_output_limits(levels, saturation);
}

void ControlSystemGUI::show_model_curve(const regsim::StepIdentification& fit) {
  // A few points per pixel column of a wide plot; the corner where the dead
  // time ends comes with them.
  const regsim::StepCurve curve = regsim::model_curve(fit, 2000);
  plot->set_model_curve(QVector<double>(curve.t.begin(), curve.t.end()), QVector<double>(curve.y.begin(), curve.y.end()),
                        QString::fromStdString("model: " + regsim::first_order_model_text(fit.model)));
}
