#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include "files/exercise.h"

// The groups "task" and "solution" of an exercise file (version 3 on): read
// strictly, each refusal naming its key ("task.criteria[2].figure"), and
// written in the file's fixed form.
QString read_task_groups(const QJsonObject& root, Exercise& exercise);
QByteArray task_groups_json(const Exercise& exercise);
// True for the two group names.
bool is_task_group(const QString& name);
