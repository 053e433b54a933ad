#pragma once

#include <QByteArrayView>
#include <QString>
#include <optional>

// Reads JSON text for what Qt's reader does not tell: where a fault is, as
// a line and a column, under which key, and keys given twice in one object
// (Qt keeps the last of them without a word). Text it passes is JSON that
// Qt's reader takes too.
class JsonScan {
 public:
  struct Fault {
    QString key;     // dotted path of the key the fault is under ("controller.kp"); empty at the top
    QString reason;  // Polish, without the place
    bool duplicate = false;  // a key given twice, in text that is otherwise JSON
    int line = 1;            // from 1
    int column = 1;          // from 1, in characters
  };

  // The first fault of `text`, or nothing when it is JSON without repeated
  // keys.
  static std::optional<Fault> first_fault(QByteArrayView text);

  // Line and column (both from 1, the column in characters) of byte
  // `offset` of `text`.
  static std::pair<int, int> place_of(QByteArrayView text, qsizetype offset);
};
