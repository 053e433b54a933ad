// Plot tools of the window: zoom and pan, the A/B cursors, the reference
// run, export and the keyboard shortcuts.
#include <QAction>
#include <QFileInfo>
#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include "control_system_gui.h"
#include "menu_button_accessible.h"
#include "plot_cursors.h"
#include "plot_export.h"
#include "plot_navigation.h"
#include "run_file_loader.h"
#include "window_shortcuts.h"

namespace {

QPushButton* make_tool_button(const QString& text) {
  auto* button = new QPushButton(text);
  button->setAccessibleName(text);
  return button;
}

void allow_narrow(QPushButton* button) {
  const int arrow = button->menu() ? 18 : 0;
  button->setMinimumWidth(button->fontMetrics().horizontalAdvance(button->text()) + 10 + arrow);
}

QAction* make_action(QMenu* menu, const QString& text) {
  QAction* action = menu->addAction(text);
  // Menu entries are read by their text too; kept equal on purpose.
  action->setObjectName(text);
  return action;
}

}  // namespace

void ControlSystemGUI::add_plot_tool_buttons(QBoxLayout* row) {
  follow_button = make_tool_button("Śledź na żywo");
  follow_button->setEnabled(false);  // the view follows the data from the start

  reference_button = make_tool_button("Odniesienie");
  auto* menu = new QMenu(reference_button);
  menu->setAccessibleName("Odniesienie");
  keep_reference_action = make_action(menu, "Zachowaj jako odniesienie");
  load_reference_action = make_action(menu, "Wczytaj odniesienie");
  drop_reference_action = make_action(menu, "Usuń odniesienie");
  reference_button->setMenu(menu);
  MenuButtonAccessible::menu_set(reference_button);
  connect(menu, &QMenu::aboutToShow, this, [this] {
    keep_reference_action->setEnabled(!run_.series().empty());
    load_reference_action->setEnabled(!loader->busy());
    drop_reference_action->setEnabled(reference.series() != nullptr);
  });

  export_button = make_tool_button("Eksportuj wykres");
  for (QPushButton* b : {follow_button, reference_button, export_button}) row->addWidget(b);

  // The buttons of a 1000 px window may shrink to their text with a little
  // room, instead of the style's minimum button width.
  for (QPushButton* b : {follow_button, reference_button, export_button, start_button, pause_button, reset_button,
                         save_button, load_button, exercise_button, close_button}) {
    allow_narrow(b);
  }
}

void ControlSystemGUI::add_cursor_fields(QBoxLayout* row) {
  ab_time = new QLineEdit;
  ab_value = new QLineEdit;
  auto* label = new QLabel("A–B:");
  label->setBuddy(ab_time);
  row->addSpacing(10);
  row->addWidget(label);
  // The time field is named by the label before it, the value field by its
  // own grey text, the names a screen reader gives being what the eye sees.
  ab_time->setAccessibleName("A–B:");
  ab_value->setAccessibleName("Δwartość");
  for (auto [field, name, chars] : {std::tuple{ab_time, "Δt", 7}, {ab_value, "Δwartość", 10}}) {
    field->setReadOnly(true);
    field->setPlaceholderText(name);
    field->setFixedWidth(field->fontMetrics().horizontalAdvance(QLatin1Char('0')) * chars + 12);
    row->addWidget(field);
  }
}

void ControlSystemGUI::wire_plot_tools() {
  // A click on the plot takes the keyboard from a field, so the shortcuts
  // work again.
  plot->setFocusPolicy(Qt::ClickFocus);
  navigation = new PlotNavigation(plot, run_.series());
  cursors = new PlotCursors(plot, run_.series(), plot_index, ab_time, ab_value);
  connect(navigation, &PlotNavigation::following_changed, follow_button,
          [this](bool following) { follow_button->setEnabled(!following); });
  connect(follow_button, &QPushButton::clicked, this, &ControlSystemGUI::follow_live);
  connect(keep_reference_action, &QAction::triggered, this, &ControlSystemGUI::keep_reference);
  connect(load_reference_action, &QAction::triggered, this, &ControlSystemGUI::load_reference);
  connect(drop_reference_action, &QAction::triggered, this, &ControlSystemGUI::drop_reference);
  connect(export_button, &QPushButton::clicked, this, &ControlSystemGUI::export_plot);
  add_shortcuts();
}

void ControlSystemGUI::add_shortcuts() {
  auto* keys = new WindowShortcuts(this);
  keys->add(Qt::Key_Space, [this] { start_or_pause(); });
  keys->add(QKeySequence(Qt::CTRL | Qt::Key_R), [this] { reset_sim(); });
  keys->add(QKeySequence(Qt::CTRL | Qt::Key_S), [this] { save_csv(); });
  keys->add(QKeySequence(Qt::CTRL | Qt::Key_O), [this] { load_csv(); });
  keys->add(QKeySequence(Qt::CTRL | Qt::Key_E), [this] { export_plot(); });
  keys->add(Qt::Key_F, [this] { follow_live(); });
  keys->add(Qt::Key_Escape, [this] { cursors->clear(); });
}

void ControlSystemGUI::start_or_pause() {
  if (running) {
    toggle_pause();
  } else {
    start();
  }
}

void ControlSystemGUI::follow_live() { navigation->follow_live(); }

void ControlSystemGUI::keep_reference() {
  const regsim::RunSeries& series = run_.series();
  if (series.empty()) {
    show_status("Brak próbek do zachowania jako odniesienie.");
    return;
  }
  if (!reference.keep(series, plot_index)) {
    show_status("Za mało pamięci, aby zachować przebieg jako odniesienie; dotychczasowe odniesienie pozostało bez zmian.");
    return;
  }
  plot->set_reference(reference.series(), reference.index());
  show_status(QString("Zachowano %1 jako odniesienie.").arg(samples_text(series.size())));
}

void ControlSystemGUI::load_reference() {
  if (loader->busy()) return;
  const QString path = dialogs.ask_reference_path(this, dialog_folder());
  if (path.isEmpty()) return;
  start_load(path, true);
}

void ControlSystemGUI::drop_reference() {
  if (!reference.series()) return;
  // The plot lets go of the series before it is dropped.
  plot->set_reference(nullptr, nullptr);
  reference.clear();
  show_status("Usunięto odniesienie.");
}

void ControlSystemGUI::export_plot() {
  const QString path = dialogs.ask_export_path(this, dialog_folder());
  if (path.isEmpty()) return;
  if (const auto error = ::export_plot(shown_plot(), path)) {
    dialogs.show_error(this, "Błąd eksportu", *error);
    return;
  }
  last_folder_ = QFileInfo(path).absolutePath();
  show_status(QString("Zapisano wykres do pliku %1").arg(path));
}
