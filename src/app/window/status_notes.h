#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// What the window says on its status line. An action (Start, "Zastosuj
// regulator", a preset, a tick) may have several things to say: a field that
// fell back to its default, a preset that replaced typed values, an unstable
// loop. Said while an action is open they are shown together when it ends,
// instead of each wiping out the one before.
class StatusNotes {
 public:
  // `show` puts a text on the line; `clear_if_shown` empties the line if
  // its text holds the one given.
  StatusNotes(std::function<void(const QString&)> show, std::function<void(const QString&)> clear_if_shown)
      : show_(std::move(show)), clear_if_shown_(std::move(clear_if_shown)) {}

  // A note that speaks of what no longer holds leaves the line, with any
  // text that still holds it (other notes of the same action).
  void clear_if_shown(const QString& text) const {
    if (!text.isEmpty()) clear_if_shown_(text);
  }

  // Shows `text` at once, or adds it to the open action.
  void say(const QString& text) {
    if (text.isEmpty()) return;
    if (depth_ > 0) {
      pending_ << text;
    } else {
      show_(text);
    }
  }

  // One action: notes said during its life are shown together at its end.
  // `clears` empties the status line when the action had nothing to say,
  // for actions after which an earlier note no longer applies (Start).
  class Action {
   public:
    Action(StatusNotes& notes, bool clears) : notes_(notes), clears_(clears) { ++notes_.depth_; }
    ~Action() { notes_.close(clears_); }
    Action(const Action&) = delete;
    Action& operator=(const Action&) = delete;

   private:
    StatusNotes& notes_;
    bool clears_;
  };

 private:
  void close(bool clears) {
    if (--depth_ > 0) {
      clears_ = clears_ || clears;
      return;
    }
    const bool clear = clears_ || clears;
    clears_ = false;
    if (pending_.isEmpty() && !clear) return;
    const QString text = pending_.join(" · ");
    pending_.clear();
    show_(text);
  }

  std::function<void(const QString&)> show_;
  std::function<void(const QString&)> clear_if_shown_;
  QStringList pending_;
  int depth_ = 0;
  bool clears_ = false;  // an inner action asked for a clear
};
