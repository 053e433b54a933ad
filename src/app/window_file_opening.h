#pragma once

#include <QString>

#include "exercise.h"

class ControlSystemGUI;

// The window's side of exercises and of the file named on the command line,
// written against the window's present public members until the window
// takes them over.

// Opens `path` in the window: an exercise is applied, a run file loaded as
// "Wczytaj CSV" loads it. Failures are told as the window tells them.
void open_file_in_window(ControlSystemGUI& window, const QString& path);

// Loading an exercise: writes the fields, selects the lists, sets the
// switches, then builds the loop from rest as "Zastosuj regulator" does.
// The run series stays as it is. The seed is not used: the window draws
// its disturbance from a generator of its own.
void apply_exercise(ControlSystemGUI& window, const Exercise& exercise);

// Every setting of the window as it stands; no seed.
Exercise exercise_of(const ControlSystemGUI& window);
