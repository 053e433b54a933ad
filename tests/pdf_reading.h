#pragma once

// A PDF as poppler's tools read it, the way a reader or a search finds it:
// its text, and where every word of it stands on its page. Both need
// pdftotext (poppler-utils); a test skips itself where it is missing.
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QXmlStreamReader>
#include <vector>

inline bool have_pdftotext() { return !QStandardPaths::findExecutable("pdftotext").isEmpty(); }

inline QByteArray pdftotext_output(const QStringList& arguments) {
  QProcess tool;
  tool.start("pdftotext", arguments);
  if (!tool.waitForFinished(60000) || tool.exitCode() != 0) return {};
  return tool.readAllStandardOutput();
}

// The text, in reading order; pages end with a form feed.
inline QString pdf_text(const QString& path) {
  return QString::fromUtf8(pdftotext_output({"-enc", "UTF-8", path, "-"}));
}

// The text as it stands on the page: a table's row on one line.
inline QString pdf_layout_text(const QString& path) {
  return QString::fromUtf8(pdftotext_output({"-enc", "UTF-8", "-layout", path, "-"}));
}

struct PdfWord {
  int page;
  double page_width, page_height;  // points
  double x_min, y_min, x_max, y_max;
  QString text;
};

inline std::vector<PdfWord> pdf_words(const QString& path) {
  std::vector<PdfWord> words;
  QXmlStreamReader xml(pdftotext_output({"-enc", "UTF-8", "-bbox", path, "-"}));
  int page = 0;
  double width = 0, height = 0;
  const auto number = [&xml](const char* name) { return xml.attributes().value(QLatin1StringView(name)).toDouble(); };
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    if (xml.name() == QLatin1StringView("page")) {
      ++page;
      width = number("width");
      height = number("height");
    } else if (xml.name() == QLatin1StringView("word")) {
      PdfWord w{page, width, height, number("xMin"), number("yMin"), number("xMax"), number("yMax"), {}};
      w.text = xml.readElementText();
      words.push_back(w);
    }
  }
  return words;
}
