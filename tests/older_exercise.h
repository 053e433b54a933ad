#pragma once

// Exercise files of an older format version, for what only they may hold:
// a version-3 file refuses a list text that is none of the list's items,
// while an older one keeps it as typed.
#include <QByteArray>

#include "files/exercise_file.h"
#include "files/exercise_key.h"

// `exercise` as a version-2 file: the fixed form less the keys version 3
// brought, which must stand at their defaults, and with no task. Empty
// when the exercise holds what a version-2 file cannot.
inline QByteArray version_two_json(const Exercise& exercise) {
  if (exercise.task || exercise.solution) return {};
  QByteArray text = exercise_json(exercise);
  text.replace("  \"version\": 3,\n", "  \"version\": 2,\n");
  const Exercise defaults;
  for (const ExerciseKey& key : exercise_keys()) {
    if (key.since < 3) continue;
    if (key.json(exercise) != key.json(defaults)) return {};
    // Version 3 brought no key that ends its group, so each line ends with a comma.
    const QByteArray line = QByteArray("    \"") + key.name + "\": " + key.json(exercise) + ",\n";
    if (!text.contains(line)) return {};
    text.replace(line, "");
  }
  return text;
}
