/*
 * Carries out the window's file commands: saving and loading runs as CSV, reading a reference,
 * exporting a plot, and saving or opening exercises, signed solutions and PDF reports. A command
 * asks for a path through the callables in dialogs_, does its work, and on success remembers the
 * folder and puts a confirmation on the status line; failures go to an error dialog. Reading a run
 * or a reference is split in two: start_load hands the path to the background loader, and
 * finish_load takes the outcome when the loader signals it. Run data lives in the driver and the
 * plot pane, so a read changes them only in finish_load. The buttons have to exist before a load
 * starts, and the exercise source has to be set before an exercise, solution or report is saved.
 */
#include "window/file_actions.h"

#include <QAction>
#include <QBoxLayout>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QThread>

#include "files/exercise_file.h"
#include "files/figure_file.h"
#include "grading/graded_run.h"
#include "report/file_digest.h"
#include "report/lab_report.h"
#include "report/report_writer.h"
#include "window/form_widgets.h"
#include "window/load_progress.h"
#include "window/loop_quality_monitor.h"
#include "window/menu_button_accessible.h"
#include "plot/plot_export.h"
#include "window/plot_pane.h"
#include "text/polish_count.h"
#include "window/run_driver.h"
#include "files/run_file_loader.h"
#include "files/run_file_saving.h"

namespace {

QString file_samples_text(std::size_t count) { return QString::fromStdString(regsim::polish_count(count, regsim::kSamples)); }

}  // namespace

// Fills the set with real Qt dialogs. The path questions share one rule that the callers rely on:
// a cancelled dialog gives an empty string, which means "do nothing and say nothing".
FileDialogs FileDialogs::standard() {
  FileDialogs d;
  d.ask_save_path = [](QWidget* parent, const QString& folder) {
    // A dialog object rather than the static getSaveFileName, because the default suffix can be
    // set only on an object: "run" typed by the user comes back as "run.csv".
    QFileDialog dialog(parent, "Zapisz CSV", folder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix("csv");
    dialog.setNameFilter("CSV files (*.csv)");
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
  };
  d.ask_open_path = [](QWidget* parent, const QString& folder) {
    return QFileDialog::getOpenFileName(parent, "Wczytaj CSV", folder, "CSV files (*.csv)");
  };
  d.ask_reference_path = [](QWidget* parent, const QString& folder) {
    return QFileDialog::getOpenFileName(parent, "Wczytaj odniesienie", folder, "Pliki CSV (*.csv)");
  };
  d.ask_export_path = [](QWidget* parent, const QString& folder) {
    // The chosen file type gives the suffix when the name has none.
    QFileDialog dialog(parent, "Eksportuj wykres", folder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    const QStringList filters{"Obraz PNG (*.png)", "Grafika SVG (*.svg)", "Dokument PDF (*.pdf)"};
    dialog.setNameFilters(filters);
    // Matches the first filter, the one selected when the dialog opens; the signal below comes
    // only when the user picks a filter.
    dialog.setDefaultSuffix("png");
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
      // Takes the suffix out of the filter text: "Grafika SVG (*.svg)" gives "svg)" after the "*."
      // and "svg" once the closing bracket is cut. This works only while a filter names a single
      // pattern and ends with the bracket.
      dialog.setDefaultSuffix(filter.section("*.", 1).chopped(1));
    });
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
  };
  d.ask_exercise_save_path = [](QWidget* parent, const QString& folder) {
    QFileDialog dialog(parent, "Zapisz ćwiczenie", folder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix("json");
    dialog.setNameFilter("Ćwiczenia regsim (*.json)");
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
  };
  d.ask_exercise_open_path = [](QWidget* parent, const QString& folder) {
    return QFileDialog::getOpenFileName(parent, "Wczytaj ćwiczenie", folder, "Ćwiczenia regsim (*.json)");
  };
  d.show_error = [](QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::warning(parent, title, text);
  };
  d.ask_report_path = [](QWidget* parent, const QString& folder) {
    QFileDialog dialog(parent, "Raport PDF", folder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix("pdf");
    dialog.setNameFilter("Dokument PDF (*.pdf)");
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
  };
  d.ask_author = [](QWidget* parent, const QString& suggested) {
    bool ok = false;
    const QString author =
        QInputDialog::getText(parent, "Zapisz rozwiązanie", "Autor:", QLineEdit::Normal, suggested, &ok).trimmed();
    // A cancelled dialog and a name of blanks alone both end as an empty string, so the caller
    // needs one test for "no author".
    return ok ? author : QString();
  };
  return d;
}

// The driver, the plots and the notes are kept by reference and must outlive this object. The
// QObject base gets no parent, so deleting the object is up to its creator. `status_bar` may be
// null; the progress widget is then made but not placed on any bar.
FileActions::FileActions(QWidget* owner, FileDialogs dialogs, RunDriver& driver, PlotPane& plots, StatusNotes& notes,
                         QStatusBar* status_bar)
    : QObject(), owner_(owner), dialogs_(std::move(dialogs)), driver_(driver), plots_(plots), notes_(notes) {
  loader_ = new RunFileLoader(owner);
  // The second half of a load: start_load returns at once, and the result is handled when this
  // signal arrives.
  connect(loader_, &RunFileLoader::finished, this, &FileActions::finish_load);
  load_progress_ = new LoadProgress(loader_, owner);
  if (status_bar) {
    // The status line keeps the height of its text: a taller widget there
    // would make it grow, even while hidden, and shrink the plots.
    load_progress_->setMaximumHeight(status_bar->fontMetrics().height());
    status_bar->addPermanentWidget(load_progress_);
    load_progress_->hide();
  }
  connect(&plots_, &PlotPane::load_reference_requested, this, &FileActions::load_reference);
}

// Must run before the first load, since load_button_ is set only here and both start_load and
// finish_load use it without a null check.
void FileActions::add_buttons(QBoxLayout* row) {
  auto* save_button = make_button("Zapisz CSV");
  load_button_ = make_button("Wczytaj CSV");
  save_button->setToolTip("Zapisuje próbki z okna czasu do pliku CSV. Skrót: Ctrl+S.");
  load_button_->setToolTip("Wczytuje próbki z pliku CSV. Skrót: Ctrl+O.");
  row->addWidget(save_button);
  row->addWidget(load_button_);
  connect(save_button, &QPushButton::clicked, this, &FileActions::save_csv);
  connect(load_button_, &QPushButton::clicked, this, &FileActions::load_csv);

  auto* exercise_button = make_button("Ćwiczenie");
  // The button is the menu's parent, so the menu is deleted with it.
  auto* menu = new QMenu(exercise_button);
  menu->setAccessibleName("Ćwiczenie");
  // QMenu does not show the tooltips of its actions by default; without this the ones set below
  // would not appear.
  menu->setToolTipsVisible(true);
  QAction* save_exercise_action = menu->addAction("Zapisz ćwiczenie…");
  QAction* load_exercise_action = menu->addAction("Wczytaj ćwiczenie…");
  QAction* save_solution_action = menu->addAction("Zapisz rozwiązanie…");
  QAction* report_action = menu->addAction("Raport PDF…");
  for (QAction* action : {save_exercise_action, load_exercise_action, save_solution_action, report_action}) {
    // Menu entries are read by their text too; kept equal on purpose.
    action->setObjectName(action->text());
  }
  exercise_button->setMenu(menu);
  MenuButtonAccessible::menu_set(exercise_button);
  connect(save_exercise_action, &QAction::triggered, this, &FileActions::save_exercise);
  connect(load_exercise_action, &QAction::triggered, this, &FileActions::load_exercise);
  connect(save_solution_action, &QAction::triggered, this, &FileActions::save_solution);
  connect(report_action, &QAction::triggered, this, &FileActions::save_report);
  report_action->setToolTip("Zapisuje raport z ćwiczenia (PDF, A4): zadanie, autor, ustawienia, wykres przebiegu, "
                            "wskaźniki jakości, analiza i punkty.");
  save_solution_action->setToolTip("Zapisuje rozwiązanie zadania: ćwiczenie z niezmienionym zadaniem i podpisem "
                                   "autora, gotowe do oceny przez regsim --grade.");
  exercise_button->setToolTip("Ćwiczenie: wszystkie ustawienia okna zapisane w pliku JSON lub z niego wczytane.");
  save_exercise_action->setToolTip("Zapisuje wszystkie ustawienia okna jako ćwiczenie (plik JSON), które można "
                                   "rozdać lub powtórzyć; próbek przebiegu nie zapisuje.");
  load_exercise_action->setToolTip("Wczytuje ustawienia z pliku ćwiczenia i buduje pętlę od spoczynku, jak "
                                   "„Zastosuj regulator”; próbki przebiegu pozostają bez zmian.");
  row->addWidget(exercise_button);
}

// Keeps the folder without the file name: "/home/u/lab/run.csv" leaves "/home/u/lab". Callers come
// here only after the file was written or accepted, so a failed or refused one does not move the
// next dialog.
void FileActions::remember_folder(const QString& path) { last_folder_ = QFileInfo(path).absolutePath(); }

// Tries the remembered folder, then the documents folder, then the home folder. One remembered
// folder serves the dialogs of all file kinds.
QString FileActions::dialog_folder() const {
  if (!last_folder_.isEmpty()) return last_folder_;
  // Not the working folder: for the installed program that is its own data
  // folder, where the user may not write.
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  // writableLocation may name a folder that does not exist, or give an empty string; both fail
  // isDir and lead to the home folder.
  return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

void FileActions::save_csv() {
  const regsim::RunSeries& series = driver_.run().series();
  // Checked before the dialog, so the user is not asked for a name when there is nothing to write.
  if (series.empty()) {
    notes_.say("Brak próbek do zapisania");
    return;
  }
  const QString path = dialogs_.ask_save_path(owner_, dialog_folder());
  if (path.isEmpty()) return;
  const QString failure = save_run_file(path, series);
  if (!failure.isEmpty()) {
    // One arg call with both texts fills both places in a single pass, so a "%2" inside the path
    // is kept as it stands instead of being replaced by the failure text.
    dialogs_.show_error(owner_, "Błąd zapisu", QString("Nie udało się zapisać pliku %1:\n%2").arg(path, failure));
    return;
  }
  remember_folder(path);
  notes_.say(QString("Zapisano %1 do pliku %2").arg(file_samples_text(series.size()), path));
}

void FileActions::load_csv() {
  // Asked before the dialog opens. The disabled button alone would not stop a call that comes by
  // another way than a click.
  if (loader_->busy()) return;
  const QString path = dialogs_.ask_open_path(owner_, dialog_folder());
  if (path.isEmpty()) return;
  start_load(path, false);
}

void FileActions::open_run_file(const QString& path) {
  if (loader_->busy()) return;
  start_load(path, false);
}

// The common start of run and reference reads. It does not test for a read in progress itself; its
// callers ask busy() first. Both ways of starting a read are closed here whatever the purpose, and
// finish_load opens both again.
void FileActions::start_load(const QString& path, bool for_reference) {
  // The run goes on meanwhile; the series or the reference is replaced only
  // when the whole file has been read. One read at a time.
  load_button_->setEnabled(false);
  plots_.allow_reference_load(false);
  // The file's size is given before the read starts; QFileInfo gives 0 for a file that does not
  // exist, whose failure is then left to the read itself.
  load_progress_->track(QFileInfo(path).size());
  using Purpose = RunFileLoader::Purpose;
  // The purpose travels with the read and comes back in the outcome, so finish_load needs no flag
  // of its own. The quality monitor's context goes along too; figures that come back are adopted
  // by the same monitor.
  loader_->start(path, for_reference ? Purpose::Reference : Purpose::Run, plots_.quality_monitor()->context());
}

namespace {

// What a read that brought nothing to take in says: a text for the status
// line (a cancel) or for an error dialog; nullopt when there is data to take.
struct UnreadReport {
  QString status;
  QString error;
};

// Fills exactly one of the two texts, and finish_load picks the status line or the dialog by which
// one is empty. The order of the tests matters: a cancel comes first, so it is told quietly even
// if the outcome also holds a failure or a row error.
std::optional<UnreadReport> unread_report(const RunFileLoader::Outcome& outcome) {
  const bool for_reference = outcome.purpose == RunFileLoader::Purpose::Reference;
  const QString& path = outcome.path;
  const QString unchanged =
      for_reference ? "Dotychczasowe odniesienie pozostało bez zmian." : "Dotychczasowe dane pozostały bez zmian.";
  if (outcome.cancelled) {
    return UnreadReport{
        for_reference ? QString("Anulowano wczytywanie odniesienia z pliku %1; odniesienie pozostało bez zmian.").arg(path)
                      : QString("Anulowano wczytywanie pliku %1; dane pozostały bez zmian.").arg(path),
        {}};
  }
  if (!outcome.failure.isEmpty()) return UnreadReport{{}, outcome.failure + "\n" + unchanged};
  if (const auto& error = outcome.read.error) {
    return UnreadReport{{},
                        QString("Nie wczytano pliku %1.\nWiersz %2: %3\n%4")
                            .arg(path)
                            .arg(error->line)
                            .arg(QString::fromStdString(error->reason), unchanged)};
  }
  return std::nullopt;
}

}  // namespace

// Runs for cancelled, failed and successful reads alike. It first gives the controls back, then
// reports a read that brought nothing, and only then touches the shown data.
void FileActions::finish_load() {
  // Gone before any message about the read: a dialog about a failed load
  // must not stand beside a bar and an "Anuluj" that do nothing any more.
  load_progress_->finish();
  load_button_->setEnabled(true);
  plots_.allow_reference_load(true);
  // The outcome is held here by value; `path` refers into it and stays valid while the series and
  // the index are moved out below.
  RunFileLoader::Outcome outcome = loader_->take_outcome();
  const QString& path = outcome.path;
  if (const auto report = unread_report(outcome)) {
    if (report->error.isEmpty()) {
      notes_.say(report->status);
    } else {
      dialogs_.show_error(owner_, "Błąd odczytu", report->error);
    }
    return;
  }
  // Branches off before the test for an empty file, because the two purposes answer it
  // differently: a reference is refused in a dialog, a run gets only a note on the status line.
  if (outcome.purpose == RunFileLoader::Purpose::Reference) {
    take_reference(std::move(outcome.read.series), std::move(outcome.index), path);
    return;
  }
  if (!outcome.read.series) {
    notes_.say(QString("Plik %1 jest pusty; dane pozostały bez zmian.").arg(path));
    return;
  }
  // The index built on the reading thread comes with the samples, so the
  // first repaint does not index a million samples again.
  driver_.load(std::move(*outcome.read.series), std::move(outcome.index));
  if (outcome.figures) plots_.quality_monitor()->adopt(std::move(*outcome.figures));
  remember_folder(path);
  plots_._redraw();
  // Lasts to the end of the method, so what the driver says in tell_after_load can stand beside
  // the confirmation.
  const StatusNotes::Action action(notes_, false);
  // The count is read back from the driver, since the series in the outcome has been moved away.
  notes_.say(QString("Wczytano %1 z pliku %2").arg(file_samples_text(driver_.run().series().size()), path));
  driver_.tell_after_load();
}

// The arguments are moved from only once the series is accepted, so a refusal leaves the present
// reference untouched. The index must be the one built from these same samples, as the two are
// handed on together.
void FileActions::take_reference(std::optional<regsim::RunSeries>&& read, regsim::PlotIndex&& index,
                                      const QString& path) {
  // Nothing to compare with: a file without samples is refused, not drawn.
  if (!read || read->empty()) {
    dialogs_.show_error(
        owner_, "Błąd odczytu",
        QString("Plik %1 nie zawiera żadnej próbki.\nDotychczasowe odniesienie pozostało bez zmian.").arg(path));
    return;
  }
  plots_.adopt_reference(std::move(*read), std::move(index));
  remember_folder(path);
  notes_.say(QString("Wczytano odniesienie: %1 z pliku %2").arg(file_samples_text(plots_.reference()->size()), path));
}

// Reached from the plot pane's request signal as well as by a direct call. It differs from
// load_csv in the dialog asked and in the purpose passed on.
void FileActions::load_reference() {
  if (loader_->busy()) return;
  const QString path = dialogs_.ask_reference_path(owner_, dialog_folder());
  if (path.isEmpty()) return;
  start_load(path, true);
}

void FileActions::export_plot(QCustomPlot& plot) {
  const QString path = dialogs_.ask_export_path(owner_, dialog_folder());
  if (path.isEmpty()) return;
  // The leading "::" picks the free function; without it the name would find this method itself.
  // Here a value means failure and nullopt success, unlike the savers that return an empty string
  // when all went well.
  if (const auto error = ::export_plot(plot, path)) {
    dialogs_.show_error(owner_, "Błąd eksportu", *error);
    return;
  }
  remember_folder(path);
  notes_.say(QString("Zapisano wykres do pliku %1").arg(path));
}

// Calls the source given to set_exercise_source; calling an unset std::function throws, so the
// source must be set first. The settings are collected after the dialog closes, and a cancelled
// dialog collects none.
void FileActions::save_exercise() {
  const QString path = dialogs_.ask_exercise_save_path(owner_, dialog_folder());
  if (path.isEmpty()) return;
  const QString failure = save_exercise_file(path, current_exercise_());
  if (!failure.isEmpty()) {
    dialogs_.show_error(owner_, "Błąd zapisu", QString("Nie udało się zapisać pliku %1:\n%2").arg(path, failure));
    return;
  }
  remember_folder(path);
  notes_.say(QString("Zapisano ćwiczenie do pliku %1").arg(path));
}

void FileActions::save_solution() {
  // Taken before the dialogs, because the task has to be checked first; the same copy is later
  // signed and written.
  Exercise e = current_exercise_();
  if (!e.task) {
    dialogs_.show_error(owner_, "Brak zadania", "Rozwiązanie zapisuje się dla zadania: wczytaj najpierw plik zadania.");
    return;
  }
  // The name is kept as soon as it is given, so it is not asked again even if the path dialog
  // after it is cancelled. A missing ask_author counts as no answer, and the save ends without a
  // message.
  if (author_.isEmpty()) {
    author_ = dialogs_.ask_author ? dialogs_.ask_author(owner_, QString()) : QString();
    if (author_.isEmpty()) return;
  }
  const QString path = dialogs_.ask_exercise_save_path(owner_, dialog_folder());
  if (path.isEmpty()) return;
  // The time is in UTC, so its ISO text ends in "Z" and does not depend on the computer's time
  // zone.
  e.solution = Solution{author_, QDateTime::currentDateTimeUtc().toString(Qt::ISODate),
                        QString("regsim %1").arg(REGSIM_VERSION)};
  const QString failure = save_exercise_file(path, e);
  if (!failure.isEmpty()) {
    dialogs_.show_error(owner_, "Błąd zapisu", QString("Nie udało się zapisać pliku %1:\n%2").arg(path, failure));
    return;
  }
  remember_folder(path);
  notes_.say(QString("Zapisano rozwiązanie (%1) do pliku %2").arg(author_, path));
}

// Collects the facts on the window's thread, then takes one of two ways: without a task the report
// is written at once, with a task a worker thread grades first and the writing comes back to this
// thread.
void FileActions::save_report() {
  const QString path = dialogs_.ask_report_path(owner_, dialog_folder());
  if (path.isEmpty()) return;
  // The dialog adds "pdf" only to a name without a suffix, so a name typed with another one
  // arrives here as typed. It is refused before any grading is done.
  if (!is_report_file(path)) {
    dialogs_.show_error(owner_, "Błąd zapisu",
                        QString("Nie zapisano raportu do pliku %1:\n%2.").arg(path, report_type_refusal()));
    return;
  }
  // One copy serves both the report and the hash, so the two describe the same settings.
  const Exercise exercise = current_exercise_();
  LabReport::Facts facts;
  facts.exercise = exercise;
  // The window's settings may differ from any file read: the hash is that of
  // the file "Zapisz ćwiczenie…" would write of them now.
  facts.source = "ustawienia okna, jak zapisałoby je „Zapisz ćwiczenie…”";
  facts.sha256 = sha256_of(exercise_json(exercise));
  facts.made = QDateTime::currentDateTime();
  facts.run = LabReport::window_caption(driver_.run().series());
  facts.figures = plots_.quality_monitor()->values();
  if (!exercise.task) {
    write_report(path, facts);
    return;
  }
  // The criteria as --grade checks them: a run from rest of the task's
  // length, in the background, since a long task must not hold the window.
  notes_.say("Przygotowywanie raportu: przebieg zadania od spoczynku…");
  // Becomes null when this object is destroyed, which may happen while the worker is still
  // grading. It is tested only on the window's thread, where the object cannot disappear between
  // the test and the call.
  QPointer<FileActions> self = this;
  // The worker gets its own copy of the facts and works on nothing else of the window; `mutable`
  // lets it store the grades in that copy.
  QThread* worker = QThread::create([self, path, facts]() mutable {
    // The task is known to be present, since an exercise without one has returned above.
    const Task& task = *facts.exercise.task;
    facts.graded = regsim::grade_run(facts.exercise.run, task.duration, task.criteria);
    // Written on the window's thread, through the application, which
    // outlives a window closed meanwhile.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [self, path, facts] {
      if (self) self->write_report(path, facts);
    });
  });
  // Connected before the start, so even a very short run cannot finish unnoticed; the thread
  // object then deletes itself.
  connect(worker, &QThread::finished, worker, &QObject::deleteLater);
  worker->start();
}

// The shared last step of both ways through save_report. It uses the plot widget and may open a
// dialog, so it must run on the window's thread.
void FileActions::write_report(const QString& path, const LabReport::Facts& facts) {
  const QString failure = ReportWriter::write(path, LabReport::of(facts), &plots_.plot());
  if (!failure.isEmpty()) {
    dialogs_.show_error(owner_, "Błąd zapisu", QString("Nie udało się zapisać raportu do pliku %1:\n%2").arg(path, failure));
    return;
  }
  remember_folder(path);
  notes_.say(QString("Zapisano raport do pliku %1").arg(path));
}

void FileActions::load_exercise() {
  const QString path = dialogs_.ask_exercise_open_path(owner_, dialog_folder());
  if (path.isEmpty()) return;
  open_exercise(path);
}

// Also usable without a dialog, for a path already known. Nothing is emitted for a refused file,
// so the settings stay as they were.
void FileActions::open_exercise(const QString& path) {
  const ExerciseRead read = read_exercise_file(path);
  if (!read.exercise) {
    dialogs_.show_error(owner_, "Błąd odczytu",
                       QString("Nie wczytano ćwiczenia %1:\n%2\nUstawienia pozostały bez zmian.").arg(path, read.error));
    return;
  }
  // What building the loop says (a typed controller type, a field that fell
  // back) stands beside the confirmation instead of being wiped by it.
  const StatusNotes::Action action(notes_, false);
  // Directly connected slots run inside this call, so the settings are applied, and their notes
  // said, before the confirmation below.
  emit exercise_read(*read.exercise);
  remember_folder(path);
  notes_.say(QString("Wczytano ćwiczenie z pliku %1").arg(path));
}

