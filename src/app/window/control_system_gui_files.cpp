// File side of the window: saving and loading run files.
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QStatusBar>

#include "control_system_gui.h"
#include "load_progress.h"
#include "polish_count.h"
#include "loop_quality_monitor.h"
#include "run_file_loader.h"
#include "run_file_saving.h"

FileDialogs FileDialogs::standard() {
  FileDialogs d;
  d.ask_save_path = [](QWidget* parent, const QString& folder) {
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
    dialog.setDefaultSuffix("png");
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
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
  return d;
}

void ControlSystemGUI::build_file_loading() {
  loader = new RunFileLoader(this);
  connect(loader, &RunFileLoader::finished, this, &ControlSystemGUI::finish_load);
  load_progress = new LoadProgress(loader, this);
  if (root_) {
    QStatusBar* bar = root_->statusBar();
    // The status line keeps the height of its text: a taller widget there
    // would make it grow, even while hidden, and shrink the plots.
    load_progress->setMaximumHeight(bar->fontMetrics().height());
    bar->addPermanentWidget(load_progress);
    load_progress->hide();
  }
}

QString ControlSystemGUI::dialog_folder() const {
  if (!last_folder_.isEmpty()) return last_folder_;
  // Not the working folder: for the installed program that is its own data
  // folder, where the user may not write.
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

void ControlSystemGUI::save_csv() {
  const regsim::RunSeries& series = run_.series();
  if (series.empty()) {
    show_status("Brak próbek do zapisania");
    return;
  }
  const QString path = dialogs.ask_save_path(this, dialog_folder());
  if (path.isEmpty()) return;
  const QString failure = save_run_file(path, series);
  if (!failure.isEmpty()) {
    dialogs.show_error(this, "Błąd zapisu", QString("Nie udało się zapisać pliku %1:\n%2").arg(path, failure));
    return;
  }
  last_folder_ = QFileInfo(path).absolutePath();
  show_status(QString("Zapisano %1 do pliku %2").arg(samples_text(series.size()), path));
}

void ControlSystemGUI::load_csv() {
  if (loader->busy()) return;
  const QString path = dialogs.ask_open_path(this, dialog_folder());
  if (path.isEmpty()) return;
  start_load(path, false);
}

void ControlSystemGUI::open_run_file(const QString& path) {
  if (loader->busy()) return;
  start_load(path, false);
}

void ControlSystemGUI::start_load(const QString& path, bool for_reference) {
  // The run goes on meanwhile; the series or the reference is replaced only
  // when the whole file has been read. One read at a time.
  load_button->setEnabled(false);
  load_reference_action->setEnabled(false);
  load_progress->track(QFileInfo(path).size());
  using Purpose = RunFileLoader::Purpose;
  loader->start(path, for_reference ? Purpose::Reference : Purpose::Run, quality_monitor->context());
}

namespace {

// What a read that brought nothing to take in says: a text for the status
// line (a cancel) or for an error dialog; nullopt when there is data to take.
struct UnreadReport {
  QString status;
  QString error;
};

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

void ControlSystemGUI::finish_load() {
  // Gone before any message about the read: a dialog about a failed load
  // must not stand beside a bar and an "Anuluj" that do nothing any more.
  load_progress->finish();
  load_button->setEnabled(true);
  load_reference_action->setEnabled(true);
  RunFileLoader::Outcome outcome = loader->take_outcome();
  const QString& path = outcome.path;
  if (const auto report = unread_report(outcome)) {
    if (report->error.isEmpty()) {
      show_status(report->status);
    } else {
      dialogs.show_error(this, "Błąd odczytu", report->error);
    }
    return;
  }
  if (outcome.purpose == RunFileLoader::Purpose::Reference) {
    take_reference(std::move(outcome.read.series), std::move(outcome.index), path);
    return;
  }
  if (!outcome.read.series) {
    show_status(QString("Plik %1 jest pusty; dane pozostały bez zmian.").arg(path));
    return;
  }
  // The index built on the reading thread comes with the samples, so the
  // first repaint does not index a million samples again.
  run_.set_series_observer(nullptr);
  run_.load(std::move(*outcome.read.series));
  plot_index = outcome.index.size() == run_.series().size() ? std::move(outcome.index) : regsim::PlotIndex(run_.series());
  run_.set_series_observer(&plot_index);
  if (outcome.figures) quality_monitor->adopt(std::move(*outcome.figures));
  last_folder_ = QFileInfo(path).absolutePath();
  _redraw();
  const StatusNotes::Action action(notes_, false);
  show_status(QString("Wczytano %1 z pliku %2").arg(samples_text(run_.series().size()), path));
  // A run in progress goes on after the file's last sample (a run that
  // reached its length is over: its next Start begins a new one).
  if (running && !paused && !run_.series().empty()) show_status(continued_load_note());
  loaded_into_paused_run_ = running && paused && !run_end_reached_;
}

void ControlSystemGUI::take_reference(std::optional<regsim::RunSeries>&& read, regsim::PlotIndex&& index,
                                      const QString& path) {
  // Nothing to compare with: a file without samples is refused, not drawn.
  if (!read || read->empty()) {
    dialogs.show_error(
        this, "Błąd odczytu",
        QString("Plik %1 nie zawiera żadnej próbki.\nDotychczasowe odniesienie pozostało bez zmian.").arg(path));
    return;
  }
  reference.adopt(std::move(*read), std::move(index));
  plot->set_reference(reference.series(), reference.index());
  last_folder_ = QFileInfo(path).absolutePath();
  show_status(QString("Wczytano odniesienie: %1 z pliku %2").arg(samples_text(reference.series()->size()), path));
}
