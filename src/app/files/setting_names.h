#pragma once

#include <QString>
#include <QStringList>

#include "run/run_settings.h"

struct Exercise;

// The texts of the window's lists, where the window meets the core: the
// kinds are mapped from them once, so no text is compared in the core.

// "Typ:", in ControllerKind order. The list is editable: exactly "PID"
// builds a PID controller, any other text the two-position controller.
QStringList controller_type_names();
regsim::ControllerKind controller_kind_of(const QString& text);
// What "Typ:" shows for an exercise (the text kept as typed, or the name of
// its kind), and the exercise that text gives.
QString controller_type_text(const Exercise& exercise);
void set_controller_type(Exercise& exercise, const QString& text);

// "Typ SP:", in SetpointKind order. Editable too: any text that is none of
// these gives SetpointKind::Other (a whole-number zero setpoint).
QStringList setpoint_type_names();
regsim::SetpointKind setpoint_kind_of(const QString& text);
QString setpoint_type_text(const Exercise& exercise);
void set_setpoint_type(Exercise& exercise, const QString& text);

// "Anti-windup:", in AntiWindup order. Not editable: its text is always one
// of these.
QStringList anti_windup_names();
regsim::AntiWindup anti_windup_of(const QString& text);
QString anti_windup_name(regsim::AntiWindup mode);

// "Typ obiektu:", the plant presets in menu order.
QStringList preset_names();

// "Tempo:", in regsim::PaceMode order.
QStringList pace_names();
