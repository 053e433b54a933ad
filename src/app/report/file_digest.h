#pragma once

#include <QByteArray>
#include <QString>

// The SHA-256 of a file's bytes in hex, as sha256sum prints it, so that a
// report names exactly the exercise it was made from; empty when the file
// cannot be read.
QString sha256_of_file(const QString& path);
QString sha256_of(const QByteArray& bytes);
