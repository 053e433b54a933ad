// Tooltips of the window: what each setting means, its unit and its default,
// and the keyboard shortcut of each button that has one.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

#include "analysis_tab.h"
#include "control_system_gui.h"
#include "setting_names.h"
#include "text_excerpt.h"

namespace {

// "Domyślnie" followed by the field's starting text, so the tip always
// quotes the default the field really falls back to.
QString with_default(const QString& meaning, const ParamField& field) {
  // The tip quotes default_value, not the text now in the field, so it stays right after the user
  // edits the field. mark_setpoint_fields searches tips for the exact marker " Domyślnie ", blanks
  // included, so a change of that word has to be made in both places.
  return meaning + " Domyślnie " + QString::fromStdString(regsim::format_number(field.default_value)) + ".";
}

}  // namespace

// Dereferences buttons and readouts that the build_ functions create, so _build_ui calls it only
// after both halves of the window are built.
void ControlSystemGUI::add_tooltips() {
  // The default is written out by hand because it is an empty field, and with_default can only
  // quote a number. check_run_end pauses on the first sample with t >= the length: with samples
  // 0.3 s apart and a length of 1 s, that is the one at 1.2 s.
  run_length.edit->setToolTip("Czas symulacji: przebieg sam się wstrzymuje na pierwszej próbce w tej chwili lub "
                              "po niej (Start wznawia); puste pole to przebieg bez końca; w sekundach. Domyślnie "
                              "puste.");
  // start() reads this box only for a new run; resuming from a pause returns before
  // apply_controller is reached.
  start_from_rest->setToolTip("Start od spoczynku: Start najpierw buduje nową pętlę z pól, jak „Zastosuj "
                              "regulator”, więc obiekt rusza ze spoczynku, a regulator bez pamięci; wyłączone — "
                              "obiekt kontynuuje od obecnego stanu. Domyślnie wyłączone.");
  // The analysis tab may be absent; only this tip depends on it.
  if (analysis_tab) {
    ParamField& settling = analysis_tab->settling_time;
    settling.edit->setToolTip(with_default("Czas regulacji: czas, po którym odpowiedź skokowa ma pozostać w paśmie "
                                           "±2 %, dla „Dobierz nastawy”; w sekundach.",
                                           settling));
  }

  time_readout->setToolTip("t: czas próbki najbliższej wskaźnikowi myszy; w sekundach.");
  value_readout->setToolTip("wartość: wartość próbki najbliższej wskaźnikowi myszy na wykresie pod nim.");
  ab_time->setToolTip("A–B: Δt = t(B) − t(A), czas między kursorami; w sekundach. Shift+klik stawia kursor A, "
                      "Ctrl+klik kursor B, Esc usuwa oba.");
  ab_value->setToolTip("A–B: różnica wartości B − A na wykresie klikniętym ostatnio. Shift+klik stawia kursor A, "
                       "Ctrl+klik kursor B, Esc usuwa oba.");

  start_button->setToolTip(
      "Rozpoczyna nowy przebieg od t = 0 (wstrzymany wznawia). Bez „Start od spoczynku” obiekt i regulator "
      "ruszają ze stanu, w którym zostawił je poprzedni przebieg; z nim Start najpierw buduje nową pętlę z pól, "
      "jak „Zastosuj regulator”. Skrót: Spacja.");
  // Space appears in two tips because start_or_pause serves both buttons: it calls toggle_pause
  // while running is set and start otherwise.
  pause_button->setToolTip("Wstrzymuje lub wznawia przebieg. Skrót: Spacja.");
  // The shortcuts named in these tips are plain text, not read from the bindings, so a key changed
  // in add_shortcuts must be changed here too.
  reset_button->setToolTip("Zatrzymuje przebieg i czyści dane. Skrót: Ctrl+R.");
  save_button->setToolTip("Zapisuje próbki z okna czasu do pliku CSV. Skrót: Ctrl+S.");
  load_button->setToolTip("Wczytuje próbki z pliku CSV. Skrót: Ctrl+O.");
  exercise_button->setToolTip("Ćwiczenie: wszystkie ustawienia okna zapisane w pliku JSON lub z niego wczytane.");
  save_exercise_action->setToolTip("Zapisuje wszystkie ustawienia okna jako ćwiczenie (plik JSON), które można "
                                   "rozdać lub powtórzyć; próbek przebiegu nie zapisuje.");
  load_exercise_action->setToolTip("Wczytuje ustawienia z pliku ćwiczenia i buduje pętlę od spoczynku, jak "
                                   "„Zastosuj regulator”; próbki przebiegu pozostają bez zmian.");
  follow_button->setToolTip("Wraca do śledzenia danych po powiększeniu lub przesunięciu wykresu. Kółko myszy "
                            "powiększa oś czasu (z Ctrl oś wartości), przeciąganie przesuwa. Skrót: F.");
  reference_button->setToolTip("Przebieg odniesienia rysowany jaśniejszą linią do porównania: zachowanie "
                               "bieżącego, wczytanie z pliku CSV lub usunięcie.");
  export_button->setToolTip("Zapisuje wykres tak, jak jest widoczny, do pliku PNG, SVG lub PDF. Skrót: Ctrl+E.");
  apply_controller_button->setToolTip("Buduje nowy regulator i pętlę z bieżących pól.");
  apply_params_button->setToolTip("Stosuje współczynniki a, b, c, k do bieżącej pętli.");
  close_button->setToolTip("Zamyka program bez zapisywania.");
}

namespace {

// The label shown beside `edit`.
QLabel* label_of(QWidget* window, const QLineEdit* edit) {
  // Finds the label through its buddy link, so a field whose label was added without setBuddy
  // yields nullptr. The search covers descendants of the window only, hence the frames must
  // already be in its layout.
  for (QLabel* label : window->findChildren<QLabel*>()) {
    if (label->buddy() == edit) return label;
  }
  return nullptr;
}

}  // namespace

// Runs once from _build_ui and again on every change of the type's text, so repeated calls must
// give the same result.
void ControlSystemGUI::mark_setpoint_fields() {
  const QString type = sp_type->currentText();
  const regsim::SetpointKind kind = setpoint_kind_of(type);
  const bool waveform = kind == regsim::SetpointKind::Sine || kind == regsim::SetpointKind::Square;
  const QString unused = kind == regsim::SetpointKind::Constant
                             ? QString("nie dotyczy wartości stałej")
                             : QString("nie dotyczy: typ „%1” daje wartość zadaną 0").arg(text_excerpt(type));
  // The base value counts for every kind but Other, amplitude and frequency only for Sine and
  // Square. With Other all three fields are marked.
  const std::pair<ParamField*, bool> fields[] = {
      {&sp_base, kind != regsim::SetpointKind::Other}, {&sp_amp, waveform}, {&sp_freq, waveform}};
  for (const auto& [field, applies] : fields) {
    // The meaning of the field, kept the first time it is marked.
    if (!field->edit->property("meaning").isValid()) field->edit->setProperty("meaning", field->edit->toolTip());
    // The note goes before the default, so the tip still tells the
    // meaning and the default of what stays an editable field.
    QString tip = field->edit->property("meaning").toString();
    // "Amplituda. Domyślnie 1." has the marker at index 10, so the note lands between the two
    // sentences. Without a marker lastIndexOf gives -1, and max turns that into an insertion at
    // the front.
    if (!applies) tip.insert(std::max<qsizetype>(0, tip.lastIndexOf(" Domyślnie ")), " Uwaga: " + unused + ".");
    field->edit->setToolTip(tip);
    if (QLabel* label = label_of(this, field->edit)) {
      // Only the label is greyed; the field itself stays editable. An empty tip removes the note
      // once the field applies again.
      label->setEnabled(applies);
      label->setToolTip(applies ? QString() : unused);
    }
  }
}
