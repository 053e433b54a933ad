#include "window/form_widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <algorithm>

namespace {
// Swallows Enter in an editable list: a typed text is not a selection and
// must not be added to the list or picked from it.
class IgnoreEnter : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) return true;
    }
    return QObject::eventFilter(watched, event);
  }
};

// A list turned by the wheel while the pointer merely passes over it would
// change a setting (a preset overwrites the plant and applies it): the wheel
// reaches a list only while the list has the keyboard focus.
class WheelOnlyWithFocus : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Wheel) {
      auto* widget = qobject_cast<QWidget*>(watched);
      if (widget && !widget->hasFocus()) return true;
    }
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

// Width of a field `chars` characters wide, as a terminal would count them.
int char_width(const QWidget* w, int chars) {
  return w->fontMetrics().horizontalAdvance(QLatin1Char('0')) * chars + 12;
}

void guard_wheel(QComboBox* list) {
  // A click or Tab gives the focus, the wheel does not.
  list->setFocusPolicy(Qt::StrongFocus);
  list->installEventFilter(new WheelOnlyWithFocus(list));
}

// Wide enough for the longest item with the list's frame and arrow, so no
// item shows cut off.
void fit_to_items(QComboBox* list) {
  int widest = 0;
  for (int i = 0; i < list->count(); ++i) {
    widest = std::max(widest, list->fontMetrics().horizontalAdvance(list->itemText(i)));
  }
  QStyleOptionComboBox option;
  option.initFrom(list);
  option.editable = list->isEditable();
  const QSize text(widest + list->fontMetrics().horizontalAdvance(QLatin1Char('0')), list->sizeHint().height());
  const int fitted = list->style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, list).width();
  list->setFixedWidth(std::max(fitted, char_width(list, 12)));
}


QLabel* label_for(const QString& text, QWidget* buddy) {
  auto* label = new QLabel(text);
  label->setBuddy(buddy);
  return label;
}

QPushButton* make_button(const QString& text) {
  auto* button = new QPushButton(text);
  button->setAccessibleName(text);
  return button;
}

// A grid of "label field" pairs; 2 px around each cell, labels aligned left.
void add_pair(QGridLayout* grid, int row, int column, ParamField& field, int width_chars) {
  field.edit->setFixedWidth(char_width(field.edit, width_chars));
  grid->addWidget(label_for(field.label, field.edit), row, column, Qt::AlignLeft);
  grid->addWidget(field.edit, row, column + 1, Qt::AlignLeft);
}

// The buttons of a 1000 px window may shrink to their text with a little
// room, instead of the style's minimum button width.
void allow_narrow(QPushButton* button) {
  const int arrow = button->menu() ? 18 : 0;
  button->setMinimumWidth(button->fontMetrics().horizontalAdvance(button->text()) + 10 + arrow);
}

void ignore_enter(QComboBox* list) { list->lineEdit()->installEventFilter(new IgnoreEnter(list)); }


QCheckBox* make_check_box(QWidget* parent, const QString& text, bool checked) {
  auto* box = new QCheckBox(text, parent);
  box->setChecked(checked);
  box->setAccessibleName(text);
  return box;
}

// A switch of the table: its label, default and meaning from the row.
QCheckBox* make_check_box(QWidget* parent, const ExerciseKey& key) {
  const bool checked = key.default_value<bool>();
  QCheckBox* box = make_check_box(parent, key.label_text(), checked);
  box->setToolTip(QString::fromUtf8(key.meaning) + (checked ? " Domyślnie włączone." : " Domyślnie wyłączone."));
  box->setProperty(kSettingProperty, key.dotted());
  return box;
}

// What a list's tooltip says of its default: the item a window just opened
// shows.
static QString default_sentence(const ExerciseKey& key, const QStringList& items) {
  using Kind = ExerciseKey::Kind;
  switch (key.kind) {
    case Kind::ControllerType:
      return " Domyślnie " + items.value(static_cast<int>(key.default_value<regsim::ControllerKind>())) + ".";
    case Kind::SetpointType:
      return " Domyślnie " + items.value(static_cast<int>(key.default_value<regsim::SetpointKind>())) + ".";
    case Kind::AntiWindup:
      return " Domyślnie " + items.value(static_cast<int>(key.default_value<regsim::AntiWindup>())) + ".";
    case Kind::Preset:
      return " Domyślnie nie wybrano żadnego (Wybierz model).";
    default:
      return {};
  }
}

QComboBox* make_list(QWidget* parent, const ExerciseKey& key, const QStringList& items, bool editable) {
  const QString accessible_name = key.label_text();
  auto* list = new QComboBox(parent);
  list->setProperty(kSettingProperty, key.dotted());
  list->setEditable(editable);
  // Typing a text and pressing Enter must not grow the list.
  list->setInsertPolicy(QComboBox::NoInsert);
  if (editable) {
    // A typed text is used as typed: completion would turn "pid" into "PID",
    // and leaving the field must not count as picking the matching item.
    list->setCompleter(nullptr);
    QObject::disconnect(list->lineEdit(), &QLineEdit::editingFinished, list, nullptr);
  }
  list->addItems(items);
  list->setAccessibleName(accessible_name);
  list->setToolTip(QString::fromUtf8(key.meaning) + default_sentence(key, items));
  return list;
}

