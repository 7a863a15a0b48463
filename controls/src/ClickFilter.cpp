#include "controls/ClickFilter.h"

#include <QMouseEvent>
#include <QWidget>

TClickFilter::TClickFilter(QWidget* control, std::function<void()> onClick)
    : QObject(control), FControl(control), FOnClick(std::move(onClick)) {
  control->installEventFilter(this);
}

bool TClickFilter::eventFilter(QObject* watched, QEvent* event) {
  if (watched != FControl) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        FPressed = true;
      break;
    case QEvent::MouseButtonRelease: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton || !FPressed) break;
      FPressed = false;
      if (FControl->rect().contains(mouse->position().toPoint()) && FOnClick)
        FOnClick();
      break;
    }
    case QEvent::Hide:
    case QEvent::EnabledChange:
      FPressed = false;
      break;
    default:
      break;
  }
  return false;  // the control still gets every event
}
