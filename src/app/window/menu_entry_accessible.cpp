#include "window/menu_entry_accessible.h"

#include <QAction>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

MenuEntryAccessible::MenuEntryAccessible(QPushButton* button, QAction* action) : button_(button), action_(action) {}

bool MenuEntryAccessible::isValid() const { return button_ && action_; }

QWindow* MenuEntryAccessible::window() const { return button_ ? button_->window()->windowHandle() : nullptr; }

QAccessibleInterface* MenuEntryAccessible::parent() const { return QAccessible::queryAccessibleInterface(button_); }

QString MenuEntryAccessible::text(QAccessible::Text t) const {
  if (!action_) return {};
  switch (t) {
    case QAccessible::Name:
      return action_->text().remove('&');
    case QAccessible::Description:
      return action_->toolTip() == action_->text() ? QString() : action_->toolTip();
    default:
      return {};
  }
}

QRect MenuEntryAccessible::rect() const {
  // No place of its own while the menu is closed: that of its button.
  if (!button_) return {};
  return {button_->mapToGlobal(QPoint(0, 0)), button_->size()};
}

QAccessible::State MenuEntryAccessible::state() const {
  QAccessible::State state;
  state.disabled = !action_ || !action_->isEnabled();
  state.invisible = !button_ || !button_->isVisible();
  return state;
}

void* MenuEntryAccessible::interface_cast(QAccessible::InterfaceType type) {
  return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
}

QStringList MenuEntryAccessible::actionNames() const {
  return action_ && action_->isEnabled() ? QStringList{pressAction()} : QStringList{};
}

void MenuEntryAccessible::doAction(const QString& action_name) {
  if (action_name != pressAction() || !action_ || !action_->isEnabled()) return;
  // Later, from the event loop: an entry may open a file dialog, and the
  // tool's call must not wait for the user to close it.
  QTimer::singleShot(0, action_, &QAction::trigger);
}
