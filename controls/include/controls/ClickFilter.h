/// @file
/// A mouse click on a control, as the window's handlers expect it: the left
/// button pressed over the control and released over it again. The second
/// press of a double click starts no click.
#pragma once

#include <QObject>
#include <functional>

class QWidget;

/// The controls' helpers.
namespace controls {

/// Turns a control's mouse clicks into a call (see ClickFilter.h).
class TClickFilter : public QObject {
  Q_OBJECT
 public:
  /// Runs `onClick` on every click on `control`, before the control itself
  /// sees the button's release. The filter is owned by `control`.
  TClickFilter(QWidget* control, std::function<void()> onClick);

 protected:
  /// Watches `control`'s button presses and releases; passes every event on.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* control_;
  std::function<void()> onClick_;
  bool pressed_ = false;
};

}  // namespace controls
