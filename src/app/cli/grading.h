#pragma once

#include <QString>
#include <QStringList>
#include <ostream>

#include "cli/exit_code.h"

// `regsim --grade ZADANIE.json PLIK_LUB_FOLDER... --output OCENY.csv`: every
// solution graded against the task, one row of the table a file (a folder
// stands for every *.json in it), sorted by file name. A solution that
// cannot be read or holds another task gets its row with the reason.
ExitCode run_grade(const QString& task_path, const QStringList& inputs, const QString& output, std::ostream& err);
