#pragma once

class QCoreApplication;
class QTranslator;

// Loads Qt's own Polish texts (file dialogs, message box buttons, the context
// menu of fields) whatever the system locale, so the whole window speaks
// Polish. Returns the installed translator, owned by `app`, or nullptr when
// the catalogue is not installed; the program then runs with Qt's English
// texts.
QTranslator* install_polish_translations(QCoreApplication& app);
