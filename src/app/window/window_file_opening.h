#pragma once

#include <QString>

class ControlSystemGUI;

// Opens `path` in the window, as named on the command line: an exercise is
// applied, a run file loaded as "Wczytaj CSV" loads it, whatever the name.
// Failures are told as the window tells them.
void open_file_in_window(ControlSystemGUI& window, const QString& path);
