#pragma once

#include <QString>
#include <QStringList>
#include <ostream>

#include "cli/exit_code.h"
#include "cli/run_pictures.h"

// `regsim --grade ZADANIE.json PLIK_LUB_FOLDER... --output OCENY.csv`: every
// solution graded against the task, one row of the table a file (a folder
// stands for every *.json in it), sorted by file name. A solution that
// cannot be read or holds another task gets its row with the reason.
// With `reports_folder`, each solution also gets its lab report there,
// drawn by `pictures`: named after the solution file (jan.json → jan.pdf),
// a file not graded a short one saying why. The folder is made when
// missing; a report that cannot be written is told and ends with
// NotWritten, the others and the table written all the same.
ExitCode run_grade(const QString& task_path, const QStringList& inputs, const QString& output, std::ostream& err,
                   const QString& reports_folder = {}, const RunPictures& pictures = {});
