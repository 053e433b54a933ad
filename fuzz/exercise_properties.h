#pragma once

// What must hold for any bytes read as an exercise, checked by the
// exercise fuzz target and, for the inputs kept in fuzz/corpus/exercise and
// fuzz/crashes, by the unit tests. Needs Qt Core, unlike properties.h.
#include <QByteArray>

#include "files/exercise_file.h"
#include "files/exercise_key.h"

namespace regsim::fuzz {

// A refusal says why; an exercise taken is written in the fixed form, and
// that text reads back as the same exercise and writes the same text again
// (but for a typed list text, which only an older version holds).
inline bool exercise_holds(const QByteArray& bytes) {
  const ExerciseRead read = read_exercise(bytes);
  if (!read.exercise) return !read.error.isEmpty();
  if (!read.error.isEmpty()) return false;
  const QByteArray written = exercise_json(*read.exercise);
  // An older file's typed list text is kept as typed, but a file of the
  // present version holds none: the text written is refused for it, as a
  // save is.
  if (const QString typed = list_text_refusal(*read.exercise); !typed.isEmpty()) {
    return read_exercise(written).error == typed;
  }
  const ExerciseRead again = read_exercise(written);
  return again.exercise && *again.exercise == *read.exercise && exercise_json(*again.exercise) == written;
}

}  // namespace regsim::fuzz
