#include "window/polish_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

QTranslator* install_polish_translations(QCoreApplication& app) {
  // Owned by the application: it must outlive every window that uses it.
  auto* translator = new QTranslator(&app);
  // "qt" pulls in the per-module catalogues (qtbase_pl and so on).
  if (!translator->load(QLocale(QLocale::Polish, QLocale::Poland), "qt", "_",
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return nullptr;
  }
  QCoreApplication::installTranslator(translator);
  return translator;
}
