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
#include "loop_quality_monitor.h"
#include "run_file_loader.h"
#include "run_file_saving.h"

// Fills each member with a Qt dialog, so the save and load methods ask and report only through
// `dialogs`. A path function answers with an empty string when the user cancels, and callers take
// that as "do nothing".
FileDialogs FileDialogs::standard() {
  FileDialogs d;
  d.ask_save_path = [](QWidget* parent, const QString& folder) {
    QFileDialog dialog(parent, "Zapisz CSV", folder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix("csv");
    dialog.setNameFilter("CSV files (*.csv)");
    // value(0) gives an empty string for an empty list, so that case reads as a cancel instead of
    // an out-of-range access.
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
  };
  d.ask_open_path = [](QWidget* parent, const QString& folder) {
    return QFileDialog::getOpenFileName(parent, "Wczytaj CSV", folder, "CSV files (*.csv)");
  };
  d.ask_reference_path = [](QWidget* parent) {
    return QFileDialog::getOpenFileName(parent, "Wczytaj odniesienie", QString(), "Pliki CSV (*.csv)");
  };
  d.ask_export_path = [](QWidget* parent) {
    // The chosen file type gives the suffix when the name has none.
    QFileDialog dialog(parent, "Eksportuj wykres");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    const QStringList filters{"Obraz PNG (*.png)", "Grafika SVG (*.svg)", "Dokument PDF (*.pdf)"};
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix("png");
    // Cuts the suffix out of the filter text: for "Grafika SVG (*.svg)" the part after "*." is
    // "svg)", and dropping its last character leaves "svg". A new filter must therefore end in one
    // pattern and a bracket. The "png" set above belongs to the first filter, which is chosen
    // before any signal comes.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
      dialog.setDefaultSuffix(filter.section("*.", 1).chopped(1));
    });
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
  };
  d.show_error = [](QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::warning(parent, title, text);
  };
  return d;
}

// Must run before load_csv, which uses both `loader` and `load_progress` without a check. With no
// `root_` the progress widget is still made, only not placed in a status bar.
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

// The last folder wins; it is set only after a save or load has succeeded, so a cancelled or
// failed one does not move the next dialog.
QString ControlSystemGUI::dialog_folder() const {
  if (!last_folder_.isEmpty()) return last_folder_;
  // Not the working folder: for the installed program that is its own data
  // folder, where the user may not write.
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  // writableLocation may name a folder that does not exist, or give nothing; the home folder then
  // takes its place.
  return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

void ControlSystemGUI::save_csv() {
  // Tested before the dialog, so the user is not asked for a name when there is nothing to write.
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
  show_status(QString("Zapisano %1 próbek do pliku %2").arg(series.size()).arg(path));
}

void ControlSystemGUI::load_csv() {
  // One load at a time: the disabled button covers clicks, this test covers any other way into the
  // method.
  if (loader->busy()) return;
  const QString path = dialogs.ask_open_path(this, dialog_folder());
  if (path.isEmpty()) return;
  // The run goes on meanwhile; the series is replaced only when the whole
  // file has been read.
  load_button->setEnabled(false);
  load_progress->track(QFileInfo(path).size());
  // Control returns here at once and comes back in finish_load through the `finished` signal. The
  // button and the progress are set up before the start, so they are ready however soon that
  // signal arrives.
  loader->start(path, quality_monitor->context());
}

// Ends every load, good or bad. Cancelling, a failure, a bad row and an empty file are told apart
// in that order, and each returns before `series` is touched, which is what the messages promise.
void ControlSystemGUI::finish_load() {
  // Comes first so that no early return below can leave the button disabled.
  load_button->setEnabled(true);
  RunFileLoader::Outcome outcome = loader->take_outcome();
  const QString& path = outcome.path;
  if (outcome.cancelled) {
    show_status(QString("Anulowano wczytywanie pliku %1; dane pozostały bez zmian.").arg(path));
    return;
  }
  if (!outcome.failure.isEmpty()) {
    dialogs.show_error(this, "Błąd odczytu", outcome.failure + "\nDotychczasowe dane pozostały bez zmian.");
    return;
  }
  const regsim::RunFileRead& read = outcome.read;
  if (read.error) {
    dialogs.show_error(this, "Błąd odczytu",
                       QString("Nie wczytano pliku %1.\nWiersz %2: %3\nDotychczasowe dane pozostały bez zmian.")
                           .arg(path)
                           .arg(read.error->line)
                           .arg(QString::fromStdString(read.error->reason)));
    return;
  }
  if (!read.series) {
    show_status(QString("Plik %1 jest pusty; dane pozostały bez zmian.").arg(path));
    return;
  }
  // `series` is counted and read below only after this call, since outcome.read.series has been
  // moved from. `path` stays usable because it refers to another member of `outcome`, which is not
  // moved.
  plot_index.take_over(series, std::move(*outcome.read.series), std::move(outcome.index));
  if (outcome.figures) quality_monitor->adopt(std::move(*outcome.figures));
  // back() on an empty series would be undefined, hence the 0.0.
  last_time_ = series.empty() ? 0.0 : series.t_data().back();
  last_folder_ = QFileInfo(path).absolutePath();
  _redraw();
  show_status(QString("Wczytano %1 próbek z pliku %2").arg(series.size()).arg(path));
}
