#include "window/control_system_gui.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QMainWindow>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QThread>
#include <QVBoxLayout>
#include <memory>

#include "analysis/analysis_tab.h"
#include "analysis/bode_plot.h"
#include "window/form_widgets.h"
#include "analysis/identification_text.h"
#include "analysis/loop_analysis_text.h"
#include "analysis/loop_context_cache.h"
#include "window/menu_button_accessible.h"
#include "analysis/pole_map.h"
#include "window/quality_figures_frame.h"
#include "files/setting_names.h"
#include "sim/setpoint.h"
#include "window/task_tab.h"
#include "map/tuning_map_plot.h"
#include "map/tuning_map_tab.h"
#include "window/window_shortcuts.h"

namespace {

// Before any button is made: the entries of the "Odniesienie" menu are its
// children for accessibility tools, which never see the popup.
QMainWindow* with_menu_accessibility(QMainWindow* root) {
  QAccessible::installFactory(&MenuButtonAccessible::create);
  return root;
}

}  // namespace

ControlSystemGUI::ControlSystemGUI(QMainWindow* root, FileDialogs dialogs)
    : QWidget(root),
      root_(with_menu_accessibility(root)),
      notes_([this](const QString& text) { put_on_status_line(text); },
             [this](const QString& text) { clear_status_if(text); }),
      settings_(this, notes_),
      driver_(nullptr, settings_, notes_),
      plots_(this, driver_.run().series(), driver_.plot_index(), notes_),
      files_(this, std::move(dialogs), driver_, plots_, notes_, root ? root->statusBar() : nullptr) {
  _build_ui();
  for (ParamField* field : settings_.param_fields()) {
    // The note named a text that is gone.
    connect(field->edit, &QLineEdit::textChanged, this, [this, field] { clear_status_if(field->told_note()); });
  }
  if (analysis_tab) {
    ParamField& settling = analysis_tab->settling_time;
    settling.report = [this](const QString& note) { notes_.say(note); };
    connect(settling.edit, &QLineEdit::textChanged, this, [this, &settling] { clear_status_if(settling.told_note()); });
  }
  files_.set_exercise_source([this] { return exercise(); });
  connect(&files_, &FileActions::exercise_read, this, &ControlSystemGUI::apply_exercise);
  connect(&driver_, &RunDriver::sampled, &plots_, &PlotPane::_redraw);
  connect(&driver_, &RunDriver::loop_changed, this, &ControlSystemGUI::update_analysis);
  connect(&settings_, &SettingsPanel::manual_switched, this, &ControlSystemGUI::manual_switched);
  connect(settings_.pace_list(), &QComboBox::currentIndexChanged, this, [this](int index) {
    plots_.plot().set_full_speed(static_cast<regsim::PaceMode>(index) == regsim::PaceMode::Max);
  });
  driver_.watch(plots_.quality_monitor(), [this] { return instability_note(); });
  // The status line is where a stopped run or a saved file is reported;
  // present from the start so the window does not change shape later.
  if (root_) {
    QStatusBar* bar = root_->statusBar();
    bar->setSizeGripEnabled(false);
    // Several notes of one action may not fit the line: the pointer shows
    // the whole text.
    connect(bar, &QStatusBar::messageChanged, bar, &QWidget::setToolTip);
    root_->setWindowIcon(QIcon(":/icons/regsim.png"));
  }
}

QSize ControlSystemGUI::initial_size(const QSize& available) {
  return QSize(1100, 700).boundedTo(available).expandedTo(kSmallestSize);
}

void ControlSystemGUI::_build_ui() {
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(6, 6, 6, 6);

  auto* left = new QGroupBox("Parametry sterowania");
  auto* left_frame = new QVBoxLayout(left);
  left_frame->setContentsMargins(0, 0, 0, 0);
  left_frame->addWidget(settings_.build());
  left->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Expanding);

  auto* right = new QGroupBox("Wykresy");
  auto* right_column = new QVBoxLayout(right);
  right_column->setContentsMargins(5, 5, 5, 5);
  right_column->addWidget(build_plot_side());

  outer->addWidget(left, 0);
  outer->addWidget(right, 1);
  add_shortcuts();
  // A click on a button leaves the keyboard where it was, so Space after
  // "Reset" or "Zastosuj regulator" still means Start/Pauza instead of
  // pressing that button again; Tab still reaches every button.
  for (QPushButton* button : findChildren<QPushButton*>()) button->setFocusPolicy(Qt::TabFocus);
  // Not the first list: Space on a fresh window would type a blank into
  // "Typ:" and turn the PID into a two-position controller.
  driver_.start_button()->setFocus();
}

QWidget* ControlSystemGUI::build_plot_side() {
  auto* holder = new QWidget;
  auto* column = new QVBoxLayout(holder);
  column->setContentsMargins(0, 0, 0, 0);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(2);
  buttons->setContentsMargins(0, 10, 0, 10);
  driver_.add_buttons(buttons);
  files_.add_buttons(buttons);
  buttons->addStretch(1);
  QPushButton* close_button = make_button("Zamknij");
  close_button->setToolTip("Zamyka program bez zapisywania.");
  buttons->addWidget(close_button);
  connect(close_button, &QPushButton::clicked, this, [this] {
    if (root_) root_->close();
  });
  for (int i = 0; i < buttons->count(); ++i) {
    if (auto* button = qobject_cast<QPushButton*>(buttons->itemAt(i)->widget())) allow_narrow(button);
  }
  column->addLayout(buttons);

  QWidget* runs = plots_.build(
      [this, rests = std::make_shared<regsim::LoopContextCache>()] {
        return rests->context(driver_.run(), settings_.closed_loop_shown());
      },
      root_ ? root_->statusBar() : nullptr);
  column->addWidget(wrap_in_tabs(runs), 1);
  plots_.set_pid_parts(&driver_.run().pid_parts());
  connect(&plots_, &PlotPane::pid_parts_wanted, this, [this](bool wanted) { driver_.keep_pid_parts(wanted); });
  return holder;
}

void ControlSystemGUI::add_shortcuts() {
  auto* keys = new WindowShortcuts(this);
  keys->add(Qt::Key_Space, [this] { driver_.start_or_pause(); });
  keys->add(QKeySequence(Qt::CTRL | Qt::Key_R), [this] { driver_.reset_sim(); });
  keys->add(QKeySequence(Qt::CTRL | Qt::Key_S), [this] { files_.save_csv(); });
  keys->add(QKeySequence(Qt::CTRL | Qt::Key_O), [this] { files_.load_csv(); });
  keys->add(QKeySequence(Qt::CTRL | Qt::Key_E), [this] { files_.export_plot(shown_plot()); });
  keys->add(Qt::Key_F, [this] { plots_.follow_live(); });
  keys->add(Qt::Key_Escape, [this] { plots_.clear_cursors(); });
}

QWidget* ControlSystemGUI::wrap_in_tabs(QWidget* plots) {
  plot_tabs = new QTabWidget;
  plot_tabs->addTab(plots, "Przebiegi");
  SettingsPanel& s = settings_;
  analysis_tab = new AnalysisTab({&s.a, &s.b, &s.c, &s.k, &s.dt, &s.kp, &s.Ti, &s.Td, &s.u_min, &s.u_max, &s.tf},
                                 driver_.run());
  analysis_tab->settling_time.edit->setToolTip(
      "Czas regulacji: czas, po którym odpowiedź skokowa ma pozostać w paśmie ±2 %, dla „Dobierz nastawy”; w "
      "sekundach. Domyślnie " + analysis_tab->settling_time.default_text + ".");
  // Room to read the unit circle with its legend and both Bode panels with
  // their labels, also in a 1000 × 600 window.
  analysis_tab->pole_map->setMinimumSize(300, 200);
  analysis_tab->bode->setMinimumSize(240, 200);
  plot_tabs->addTab(analysis_tab, "Analiza");
  task_tab = new TaskTab;
  task_tab->hide();
  connect(task_tab, &TaskTab::check_requested, this, &ControlSystemGUI::check_task);
  // The marks follow the run as the figures frame does.
  connect(plots_.quality_figures(), &QualityFiguresFrame::figures_shown, this,
          [this](const regsim::FigureValues& figures) {
            if (task_) task_tab->show_live(figures, analysis_tab->analysis());
          });
  add_map_tab();
  connect(analysis_tab, &AnalysisTab::status_message, this, [this](const QString& text) { notes_.say(text); });
  connect(analysis_tab, &AnalysisTab::model_identified, this, &ControlSystemGUI::show_model_curve);
  connect(&settings_, &SettingsPanel::controller_switched, this, &ControlSystemGUI::update_analysis);
  connect(&settings_, &SettingsPanel::controller_type_chosen, analysis_tab, &AnalysisTab::offer_tuning);
  // A run's "Nasycenie" may tell that the limits were active.
  connect(plots_.quality_figures(), &QualityFiguresFrame::figures_shown, this,
          [this](const regsim::FigureValues& figures) { check_output_limits(figures.saturation); });
  analysis_tab->offer_tuning(settings_.run_settings().controller == regsim::ControllerKind::PID &&
                             !settings_.settings().controller_text);
  update_analysis();
  return plot_tabs;
}

void ControlSystemGUI::add_map_tab() {
  // The whole of the run's settings, so whatever the loop comes to hold
  // (limits, setpoint, dead time, load) the map's runs hold too.
  SettingsPanel& s = settings_;
  map_tab = new TuningMapTab({&s.kp, &s.Ti, &s.Td}, [this] { return driver_.run().settings(); });
  map_tab->plot->setMinimumSize(300, 220);
  plot_tabs->addTab(map_tab, "Mapa nastaw");
  connect(map_tab, &TuningMapTab::status_message, this, [this](const QString& text) { notes_.say(text); });
  connect(map_tab, &TuningMapTab::export_requested, this, [this] { files_.export_plot(shown_plot()); });
  connect(&plots_, &PlotPane::export_requested, this, [this] { files_.export_plot(shown_plot()); });
}

QCustomPlot& ControlSystemGUI::shown_plot() {
  if (plot_tabs && map_tab && plot_tabs->currentWidget() == map_tab) return *map_tab->plot;
  if (plot_tabs && analysis_tab && plot_tabs->currentWidget() == analysis_tab) return analysis_tab->shown_plot();
  return plots_.plot();
}

// Only when the loop in use changes, never while its fields are typed in:
// the tab describes what the next tick computes.
void ControlSystemGUI::update_analysis() {
  if (!analysis_tab) return;
  analysis_tab->show_loop(driver_.run().loop(), settings_.closed_loop_shown());
  check_output_limits(std::nullopt);
}

void ControlSystemGUI::check_output_limits(std::optional<double> saturation) {
  const regsim::RunSettings& s = settings_.run_settings();
  const auto levels =
      regsim::setpoint_levels(s.setpoint, settings_.sp_base.read(), settings_.sp_amp.read());
  analysis_tab->check_output_limits(levels, saturation);
}

void ControlSystemGUI::show_model_curve(const regsim::StepIdentification& fit) {
  // A few points per pixel column of a wide plot; the corner where the dead
  // time ends comes with them.
  const regsim::StepCurve curve = regsim::model_curve(fit, 2000);
  plots_.set_model_curve(QVector<double>(curve.t.begin(), curve.t.end()),
                         QVector<double>(curve.y.begin(), curve.y.end()),
                         QString::fromStdString("model: " + regsim::first_order_model_text(fit.model)));
}

void ControlSystemGUI::apply_exercise(const Exercise& exercise) {
  // A task travels with the exercise: a solution saved from the window
  // still holds it, and the signature of the file it came with.
  task_ = exercise.task;
  solution_ = exercise.solution;
  settings_.show_exercise(exercise);
  settings_.lock_settings(task_ ? task_->locked : QStringList());
  show_task_tab();
  plots_.show_switches(exercise);
  driver_.apply_controller();
}

void ControlSystemGUI::show_task_tab() {
  const int index = plot_tabs->indexOf(task_tab);
  if (!task_) {
    if (index >= 0) plot_tabs->removeTab(index);
    return;
  }
  task_tab->show_task(*task_);
  if (index < 0) plot_tabs->insertTab(plot_tabs->indexOf(analysis_tab) + 1, task_tab, "Zadanie");
  plot_tabs->setCurrentWidget(task_tab);
}

void ControlSystemGUI::check_task() {
  if (!task_) return;
  task_tab->set_checking(true);
  // The graded run goes in the background: a long task must not hold the
  // window, which shows the result when it comes.
  const regsim::RunSettings settings = settings_.run_settings();
  const Task task = *task_;
  QPointer<ControlSystemGUI> self = this;
  QThread* worker = QThread::create([self, settings, task] {
    const regsim::GradedRun graded = regsim::grade_run(settings, task.duration, task.criteria);
    // Told on the window's thread, through the application, which outlives
    // a window closed meanwhile.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [self, graded] {
      if (!self) return;
      self->task_tab->show_graded(graded);
      self->task_tab->set_checking(false);
      self->notes_.say(QString("Sprawdzono zadanie: %1 z %2 punktów.").arg(graded.points).arg(graded.most));
    });
  });
  connect(worker, &QThread::finished, worker, &QObject::deleteLater);
  worker->start();
}

Exercise ControlSystemGUI::exercise() const {
  Exercise e = settings_.exercise();
  plots_.put_switches(e);
  e.task = task_;
  e.solution = solution_;
  return e;
}

void ControlSystemGUI::put_on_status_line(const QString& text) {
  if (root_) root_->statusBar()->showMessage(text);
}

void ControlSystemGUI::clear_status_if(const QString& text) {
  // Other notes may share the line (those of Start); any text that still
  // holds this one goes with it.
  if (root_ && !text.isEmpty() && root_->statusBar()->currentMessage().contains(text)) {
    root_->statusBar()->clearMessage();
  }
}

QString ControlSystemGUI::instability_note() const {
  if (!analysis_tab) return {};
  const regsim::LoopAnalysis& analysis = analysis_tab->analysis();
  if (analysis.scope != regsim::AnalysisScope::Linear) return {};
  const QString rho = QString::fromStdString(regsim::describe(analysis).rho);
  if (analysis.simulation == regsim::Stability::Unstable) {
    return QString("Analiza: pętla jest niestabilna (ρ = %1): wyjście będzie rosło bez ograniczeń.").arg(rho);
  }
  if (analysis.continuous == regsim::Stability::Unstable) {
    return QString("Analiza: model ciągły pętli jest niestabilny, choć symulacja z tym dt go tłumi (ρ = %1).")
        .arg(rho);
  }
  return {};
}

void ControlSystemGUI::manual_switched(bool manual) {
  if (manual) {
    // Manual mode takes over from the output as it stands, so the switch
    // itself moves nothing.
    const regsim::RunSeries& series = driver_.run().series();
    settings_.field(u"controller.u_manual").write(series.empty() ? 0.0 : series.u_data().back());
    notes_.say("Tryb ręczny: wyjście regulatora PID to „u ręczne”, od następnego kroku.");
  } else {
    notes_.say("Tryb automatyczny: regulator PID wraca bez skoku od wyjścia, które trzymał ręcznie.");
  }
}
