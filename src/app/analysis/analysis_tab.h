#pragma once

#include <QWidget>
#include <optional>
#include <vector>

#include "analysis/loop_analysis.h"
#include "analysis/model_rules.h"
#include "analysis/simulated_margins.h"
#include "window/param_field.h"
#include "run/run.h"
#include "analysis/step_identification.h"
#include "sim/systems.h"
#include "analysis/tuning_rules.h"

class BodePlot;
class LoopPlots;
class ModelChoice;
class QCustomPlot;
class NyquistPlot;
class PoleMap;
class RootLocusPlot;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The tab "Analiza": what the loop in use does, tick by tick and as a
// continuous model, and the tuning of the PID gains by the method chosen:
// pole placement for a settling time, or a rule a course teaches by name
// (Ziegler–Nichols, the relay experiment, SIMC), each from the run it is
// given. It shows the loop it was last given; the window decides when.
class AnalysisTab : public QWidget {
  Q_OBJECT

 public:
  // The window's fields that tuning reads (plant, step and limits, as
  // "Zastosuj regulator" will read them) and writes (the gains, left unapplied).
  struct Fields {
    ParamField* a;
    ParamField* b;
    ParamField* c;
    ParamField* k;
    ParamField* dt;
    ParamField* kp;
    ParamField* ki;
    ParamField* kd;
    ParamField* u_min;
    ParamField* u_max;
    ParamField* tf;  // the filter that comes with a rule's derivative
  };

  // The rules read the run's settings (plant, step, dead time, limits), its
  // series and its loop (the relay experiment's last cycle).
  AnalysisTab(Fields fields, const regsim::Run& run, QWidget* parent = nullptr);

  // Recomputes everything for this loop; `closed` is the controller switch.
  void show_loop(const regsim::ControlSystem& loop, bool closed);
  // Whether the linear figures can hold for the loop shown: the values the
  // setpoint takes, and "Nasycenie" of the run (nothing without one).
  void check_output_limits(const std::vector<double>& setpoints, std::optional<double> saturation);
  // "Dobierz nastawy", by the method chosen in "Metoda:".
  void tune();
  // Pole placement is offered only while the type chosen is PID; the rules
  // always (the relay experiment is read from an on/off run).
  void offer_tuning(bool pid_chosen);
  // "Wpisz nastawy": the chosen variant's gains into Kp, Ki, Kd.
  void write_variant();
  // "Identyfikuj ze skoku": a first-order model with dead time fitted to
  // the open-loop step in the run shown (recorded or loaded).
  void identify();
  // The last model "Identyfikuj ze skoku" fitted, if any.
  const std::optional<regsim::StepIdentification>& last_fit() const { return last_fit_; }

  // The plot "Wykres:" shows, which "Eksportuj wykres" saves while the tab is in front.
  QCustomPlot& shown_plot() const;
  const regsim::LoopAnalysis& analysis() const { return analysis_; }
  const std::optional<regsim::SimulatedMargins>& simulated() const { return simulated_; }
  int analysis_count() const { return analysis_count_; }

  QLineEdit* simulation_verdict;
  QLineEdit* rho;
  QLineEdit* continuous_verdict;
  QLineEdit* gain_margin;
  QLineEdit* phase_margin;
  QLineEdit* dominant_pole;
  QLineEdit* sensitivity_peak;  // "Ms:"
  QLineEdit* delay_margin;      // "Zapas opóźnienia:"
  QLineEdit* simulated_margins;  // "Zapasy (symulacja):" the loop as simulated, every crossing in its tooltip
  QLabel* step_note;    // why the simulation diverges where the model does not
  QLabel* limits_note;  // why the limits may make the figures wrong
  QCheckBox* s_plane;   // the pole map on the s-plane instead of the z-plane
  QCheckBox* show_s;    // |S(jω)| on the Bode plot
  QCheckBox* show_t;    // |T(jω)| on the Bode plot
  // The plots, drawn by `LoopPlots`.
  PoleMap* pole_map = nullptr;
  BodePlot* bode = nullptr;
  NyquistPlot* nyquist = nullptr;
  RootLocusPlot* locus_plot = nullptr;
  QComboBox* plot_choice;  // "Wykres:" Bode, Nyquist or the root locus beside the pole map
  ParamField settling_time;
  QComboBox* method;  // "Metoda:"
  QPushButton* tune_button;
  QPushButton* identify_button;  // "Identyfikuj ze skoku", its model shown in "Wynik:"
  QLineEdit* rule_result;  // "Wynik:" what the rule was taken from, or why it gives nothing
  QLineEdit* rule_gains;   // "Nastawy:" the chosen variant's gains
  QLineEdit* rule_step;    // "Skok:" the figures of its quick step
  QComboBox* variant;      // "Wariant:"
  QPushButton* write_button;
  // Of the rules that read a dead-time model, held by `ModelChoice`:
  QComboBox* model_source = nullptr;  // "Model:"
  QLineEdit* tau_c = nullptr;         // "τc [s]:" of SIMC; empty: its default
  QLineEdit* lambda = nullptr;        // "λ [s]:" of Lambda; empty: max(L, T)

 signals:
  // A message for the window's status line.
  void status_message(const QString& text);
  // A model was fitted to the run's step: the window draws its response.
  void model_identified(const regsim::StepIdentification& fit);

 private:
  // The entries of "Metoda:", in this order.
  enum MethodIndex { PolePlacement, ZieglerNichols, Relay, Simc, Amigo, Lambda };

  QWidget* build_figures();
  QWidget* build_tuning();
  QLayout* build_rule_choice();
  QWidget* build_time_or_variant();
  QWidget* build_variant_choice();
  QLayout* build_rule_result();
  void apply_critical_rule();
  void apply_model_rule();
  // The rule that reads a model, for an entry of "Metoda:"; none for the others.
  static std::optional<regsim::ModelRule> model_rule(int method);
  void show_variant();
  void place_poles();
  void apply_rule();
  void show_rule(const std::string& heading, std::vector<regsim::RuleGains> rules, double step_duration);
  void refuse_rule(const std::string& reason);
  void update_offer();
  void show_step_note(double dt);
  // A figure's text, its start in view and the whole of it as a tooltip.
  static void show_text(QLineEdit* field, const std::string& text);
  // Gains written into the fields are not yet the loop's: its figures are
  // shown muted, saying so, until the next analysis of the loop in use.
  void mark_figures_of_applied_gains(bool marked);
  void write_scaled_gains(double factor);

  Fields fields_;
  const regsim::Run& run_;
  bool pid_chosen_ = true;
  std::vector<regsim::RuleGains> rules_;  // what "Wpisz nastawy" writes, by variant
  std::vector<regsim::FigureValues> rule_steps_;  // what "Skok:" shows, by variant
  class QStackedWidget* time_or_variant_ = nullptr;  // the settling time for poles, the variant for rules
  ModelChoice* model_choice_;  // "Model:" with τc or λ, for the rules that read a model
  LoopPlots* plots_;
  regsim::LoopAnalysis analysis_;
  std::optional<regsim::SimulatedMargins> simulated_;
  int analysis_count_ = 0;
  regsim::PlantParams params_{};
  std::optional<regsim::PIDController> closed_pid_;  // the PID closing the loop shown, if one does
  std::optional<regsim::StepIdentification> last_fit_;
};
