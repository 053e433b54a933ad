#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "files/exercise.h"

// An exercise file: JSON in UTF-8, every setting of the window under a
// group, written in one fixed form so that files compare line by line:
//
//   {
//     "format": "regsim-exercise",
//     "version": 2,
//     "plant": {
//       "preset": null,
//       "a": 0.0,
//       …
//     },
//     …
//   }
//
// one key per line, two blanks of indent per level, keys in the order of
// exercise_keys(), numbers as the fields write them (0.0, 0.05, 1e-05), a
// line end after the closing brace.
QByteArray exercise_json(const Exercise& exercise);

struct ExerciseRead {
  std::optional<Exercise> exercise;
  QString error;  // why the file was refused, in Polish; empty when read
};

// Files beyond this size are refused unread.
constexpr qint64 kExerciseSizeLimit = 1024 * 1024;

// Reads an exercise strictly: UTF-8 JSON of at most kExerciseSizeLimit
// bytes, "format" "regsim-exercise", "version" 1 to 3, every key of that
// version present with a value of its kind and no other key. A version-1
// file lacks the keys version 2 brought (dead time, load, on/off levels,
// anti-windup): they keep their defaults. From version 3 the types of the
// controller and the setpoint are texts of their lists; an older file may
// hold any text, kept as typed. The first fault found is reported, naming
// its key.
ExerciseRead read_exercise(const QByteArray& bytes);
ExerciseRead read_exercise_file(const QString& path);

// Writes the exercise through QSaveFile, so a failed save leaves an older
// file whole; an exercise the reader would refuse (a number out of range, a
// typed list text) is not written. Returns why it failed, in Polish, or an
// empty text.
QString save_exercise_file(const QString& path, const Exercise& exercise);
