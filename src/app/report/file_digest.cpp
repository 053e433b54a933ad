/*
 * Runs a file's contents, or bytes already in memory, through SHA-256 and returns lower-case hex;
 * a failed open or read gives an empty string.
 */
#include "report/file_digest.h"

#include <QCryptographicHash>
#include <QFile>

QString sha256_of_file(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash hash(QCryptographicHash::Sha256);
  if (!hash.addData(&file)) return {};
  return QString::fromLatin1(hash.result().toHex());
}

QString sha256_of(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}
