#pragma once

#include <QFileInfo>
#include <QString>

// The file types a figure is saved as, told by the suffix of the name: what
// "Eksportuj wykres" and --plot write.
inline bool is_figure_file(const QString& path) {
  const QString type = QFileInfo(path).suffix().toLower();
  return type == "png" || type == "svg" || type == "pdf";
}

// Why a name of another type is not written.
inline QString figure_type_refusal() { return "nieznany typ pliku; wybierz PNG, SVG lub PDF"; }

// A lab report is a PDF, named so.
inline bool is_report_file(const QString& path) { return QFileInfo(path).suffix().toLower() == "pdf"; }
inline QString report_type_refusal() { return "raport zapisuje się jako PDF; nadaj plikowi rozszerzenie .pdf"; }
