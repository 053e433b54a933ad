#pragma once

#include <QString>
#include <QStringList>

#include "files/exercise.h"
#include "files/exercise_key.h"

// A setting as a lab report's table and a figure's title name it, from the
// settings table: the window's label and the value as its field or list
// shows it.

// The window's label without its colon and padding ("Kp", "Opóźnienie [s]",
// "Dodaj zakłócenie"); the dotted key for a setting the window shows no
// widget for (the seed).
QString setting_label(const ExerciseKey& key);

// "2.0", "1e-05" (as the fields write numbers), "tak" / "nie", the list's
// text; "brak" for no preset, "losowe" for no seed.
QString setting_value(const ExerciseKey& key, const Exercise& exercise);

// What a figure's title says of the run: "Kp: 3.0" for each setting of the
// run that differs from its default, in the table's order. The window's own
// settings (the pace and the plots shown) leave the run as it is and are
// left out.
QStringList changed_settings(const Exercise& exercise);

// Whether a task locks the setting, by its group or its key.
bool locked_by(const Task& task, const ExerciseKey& key);
