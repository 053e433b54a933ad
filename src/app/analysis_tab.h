#pragma once

#include <QWidget>

#include "loop_analysis.h"
#include "param_field.h"
#include "systems.h"

class BodePlot;
class PoleMap;
class QLabel;
class QLineEdit;
class QPushButton;

// The tab "Analiza": what the loop in use does, tick by tick and as a
// continuous model, and a pole-placement tuning of the PID gains. It shows
// the loop it was last given; the window decides when that is.
class AnalysisTab : public QWidget {
  Q_OBJECT

 public:
  // The window's fields that tuning reads (plant and step, as "Zastosuj
  // regulator" will read them) and writes (the gains, left unapplied).
  struct Fields {
    ParamField* a;
    ParamField* b;
    ParamField* c;
    ParamField* k;
    ParamField* dt;
    ParamField* kp;
    ParamField* ki;
    ParamField* kd;
  };

  explicit AnalysisTab(Fields fields, QWidget* parent = nullptr);

  // Recomputes everything for this loop; `closed` is the controller switch.
  void show_loop(const regsim::ControlSystem& loop, bool closed);
  // "Dobierz nastawy".
  void tune();

  const regsim::LoopAnalysis& analysis() const { return analysis_; }
  int analysis_count() const { return analysis_count_; }

  QLineEdit* simulation_verdict;
  QLineEdit* rho;
  QLineEdit* continuous_verdict;
  QLineEdit* gain_margin;
  QLineEdit* phase_margin;
  QLineEdit* dominant_pole;
  QLabel* step_note;  // why the simulation diverges where the model does not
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
  void show_step_note(double dt);

  Fields fields_;
  regsim::LoopAnalysis analysis_;
  int analysis_count_ = 0;
};
