#pragma once

#include <QString>
#include <QStringList>

#include "files/exercise_key.h"
#include "window/param_field.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QWidget;

// The window's ways of making and placing its widgets, shared by its parts
// so that every frame looks and behaves alike.

// The dynamic property naming the setting of a switch ("plots.y").
inline constexpr const char* kSettingProperty = "setting";

// Width of a field `chars` characters wide, as a terminal would count them.
int char_width(const QWidget* w, int chars);
// The wheel reaches a list only while the list has the keyboard focus.
void guard_wheel(QComboBox* list);
// Enter in an editable list neither adds its text nor picks an item.
void ignore_enter(QComboBox* list);
// Wide enough for the longest item with the list's frame and arrow.
void fit_to_items(QComboBox* list);
QLabel* label_for(const QString& text, QWidget* buddy);
QPushButton* make_button(const QString& text);
// A button no wider than its text with a little room (and its menu arrow).
void allow_narrow(QPushButton* button);
// A "label field" pair in a grid; labels aligned left.
void add_pair(QGridLayout* grid, int row, int column, ParamField& field, int width_chars);
QCheckBox* make_check_box(QWidget* parent, const QString& text, bool checked);
// A switch or a list of the settings table: its label, default and meaning
// from the row; the switch names its setting in kSettingProperty.
QCheckBox* make_check_box(QWidget* parent, const ExerciseKey& key);
QComboBox* make_list(QWidget* parent, const ExerciseKey& key, const QStringList& items, bool editable);
