#include <QPaintEvent>
#include <QPainter>
#include <QStyle>

#include "LabelAccelerator.h"
#include "platform/Accelerators.h"
#include "platform/Controls.h"

namespace platform {

TLabel::TLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
}

QChar TLabel::Accelerator() const { return AcceleratorOf(text()); }

bool TLabel::TakeAccelerator() { return TakeLabelAccelerator(this); }

// QLabel counts the "&" as a character unless a buddy is set; the caption
// here always shows it as an underline.
QSize TLabel::sizeHint() const {
  if (wordWrap() || text().isEmpty()) return QLabel::sizeHint();
  const QSize textSize =
      fontMetrics().size(Qt::TextShowMnemonic | Qt::TextExpandTabs, text());
  const QMargins margins = contentsMargins();
  const int extra = 2 * margin();
  return {textSize.width() + margins.left() + margins.right() + extra,
          textSize.height() + margins.top() + margins.bottom() + extra};
}

QSize TLabel::minimumSizeHint() const {
  if (wordWrap() || text().isEmpty()) return QLabel::minimumSizeHint();
  return sizeHint();
}

void TLabel::paintEvent(QPaintEvent* event) {
  if (text().isEmpty()) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter painter(this);
  drawFrame(&painter);
  const QRect area = contentsRect().adjusted(margin(), margin(), -margin(),
                                             -margin());
  int flags = QStyle::visualAlignment(layoutDirection(), alignment()) |
              Qt::TextShowMnemonic | Qt::TextExpandTabs;
  if (wordWrap()) flags |= Qt::TextWordWrap;
  style()->drawItemText(&painter, area, flags, palette(), isEnabled(), text(),
                        foregroundRole());
}

bool TakeLabelAccelerator(QLabel* label) {
  QWidget* control = label->buddy();
  if (!label->isEnabled() || !CanFocus(control)) return false;
  control->setFocus(Qt::ShortcutFocusReason);
  return true;
}

bool CanFocus(const QWidget* control) {
  if (control == nullptr || control->isWindow()) return false;
  const QWidget* window = control->window();
  if (!control->isVisibleTo(window) || !control->isEnabledTo(window))
    return false;
  const QWidget* target = control;
  while (target->focusProxy() != nullptr) target = target->focusProxy();
  return target->focusPolicy() != Qt::NoFocus;
}

}  // namespace platform
