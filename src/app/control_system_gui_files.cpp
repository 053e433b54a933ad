// File side of the window: saving and loading run files.
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QSaveFile>

#include "control_system_gui.h"
#include "run_file.h"

FileDialogs FileDialogs::standard() {
  FileDialogs d;
  d.ask_save_path = [](QWidget* parent) {
    QFileDialog dialog(parent, "Zapisz CSV");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix("csv");
    dialog.setNameFilter("CSV files (*.csv)");
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
  };
  d.ask_open_path = [](QWidget* parent) {
    return QFileDialog::getOpenFileName(parent, "Wczytaj CSV", QString(), "CSV files (*.csv)");
  };
  d.ask_reference_path = [](QWidget* parent) {
    return QFileDialog::getOpenFileName(parent, "Wczytaj odniesienie", QString(), "CSV files (*.csv)");
  };
  d.ask_export_path = [](QWidget* parent) {
    // The chosen file type gives the suffix when the name has none.
    QFileDialog dialog(parent, "Eksportuj wykres");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    const QStringList filters{"Obraz PNG (*.png)", "Grafika SVG (*.svg)", "Dokument PDF (*.pdf)"};
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix("png");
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

void ControlSystemGUI::save_csv() {
  if (series.empty()) return;
  const QString path = dialogs.ask_save_path(this);
  if (path.isEmpty()) return;
  // QSaveFile writes beside the target and renames only on success, so a
  // failed save leaves an existing file as it was.
  QSaveFile file(path);
  const auto write_piece = [&file](std::string_view piece) {
    const auto size = static_cast<qint64>(piece.size());
    return file.write(piece.data(), size) == size;
  };
  if (!file.open(QIODevice::WriteOnly) || !regsim::write_run_file(series, write_piece) || !file.commit()) {
    dialogs.show_error(this, "Błąd zapisu",
                       QString("Nie udało się zapisać pliku %1:\n%2").arg(path, file.errorString()));
    return;
  }
  show_status(QString("Zapisano %1 próbek do pliku %2").arg(series.size()).arg(path));
}

void ControlSystemGUI::load_csv() {
  const QString path = dialogs.ask_open_path(this);
  if (path.isEmpty()) return;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    dialogs.show_error(this, "Błąd odczytu",
                       QString("Nie udało się otworzyć pliku %1:\n%2").arg(path, file.errorString()));
    return;
  }
  const QByteArray bytes = file.readAll();
  regsim::RunFileRead read =
      regsim::read_run_file(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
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
  series.replace(std::move(*read.series));
  last_time_ = series.empty() ? 0.0 : series.t_data().back();
  _redraw();
  show_status(QString("Wczytano %1 próbek z pliku %2").arg(series.size()).arg(path));
}
