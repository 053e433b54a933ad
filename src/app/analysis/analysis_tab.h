#pragma once

#include <QWidget>
#include <optional>
#include <vector>

#include "loop_analysis.h"
#include "param_field.h"
#include "systems.h"

class BodePlot;
class PoleMap;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The tab "Analiza": what the loop in use does, tick by tick and as a
// continuous model, and a pole-placement tuning of the PID gains. It shows
// the loop it was last given; the window decides when that is.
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
  };

  explicit AnalysisTab(Fields fields, QWidget* parent = nullptr);

  // Recomputes everything for this loop; `closed` is the controller switch.
  void show_loop(const regsim::ControlSystem& loop, bool closed);
  // Whether the linear figures can hold for the loop shown: the values the
  // setpoint takes, and "Nasycenie" of the run (nothing without one).
  void check_output_limits(const std::vector<double>& setpoints, std::optional<double> saturation);
  // "Dobierz nastawy".
  void tune();
  // Tuning places PID poles: it is offered only while the type chosen is PID.
  void offer_tuning(bool pid_chosen);

  const regsim::LoopAnalysis& analysis() const { return analysis_; }
  int analysis_count() const { return analysis_count_; }

  QLineEdit* simulation_verdict;
  QLineEdit* rho;
  QLineEdit* continuous_verdict;
  QLineEdit* gain_margin;
  QLineEdit* phase_margin;
  QLineEdit* dominant_pole;
  QLabel* step_note;    // why the simulation diverges where the model does not
  QLabel* limits_note;  // why the limits may make the figures wrong
  QCheckBox* s_plane;   // the pole map on the s-plane instead of the z-plane
  PoleMap* pole_map;
  BodePlot* bode;
  ParamField settling_time;
  QPushButton* tune_button;

 signals:
  // A message for the window's status line.
  void status_message(const QString& text);

 private:
  QWidget* build_figures();
  QWidget* build_tuning();
  QLayout* build_plots();
  void show_step_note(double dt);

  Fields fields_;
  regsim::LoopAnalysis analysis_;
  int analysis_count_ = 0;
  regsim::PlantParams params_{};
  std::optional<regsim::PIDController> closed_pid_;  // the PID closing the loop shown, if one does
};
