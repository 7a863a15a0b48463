#include "controls/ClickFilter.h"

#include <QMouseEvent>
#include <QWidget>

namespace controls {

TClickFilter::TClickFilter(QWidget* control, std::function<void()> onClick)
    : QObject(control), control_(control), onClick_(std::move(onClick)) {
  control->installEventFilter(this);
}

bool TClickFilter::eventFilter(QObject* watched, QEvent* event) {
  if (watched != control_) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) pressed_ = true;
      break;
    case QEvent::MouseButtonRelease: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton || !pressed_) break;
      pressed_ = false;
      if (control_->rect().contains(mouse->position().toPoint()) && onClick_) onClick_();
      break;
    }
    case QEvent::Hide:
    case QEvent::EnabledChange: pressed_ = false; break;
    default: break;
  }
  return false;  // the control still gets every event
}

}  // namespace controls
