#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>

#include "LabelAccelerator.h"
#include "platform/qt/Accelerators.h"
#include "platform/qt/Controls.h"

namespace platform {

namespace {

// A left click in the middle of `control`, posted: it runs whatever a
// mouse click runs there, after the caller has returned (a screen reader's
// call must not wait for a dialog that the click opens).
void PostClick(QWidget* control) {
  const QPointF middle = QRectF(control->rect()).center();
  const QPointF inWindow = control->mapTo(control->window(), middle);
  const QPointF global = control->mapToGlobal(middle);
  QCoreApplication::postEvent(
      control, new QMouseEvent(QEvent::MouseButtonPress, middle, inWindow, global, Qt::LeftButton,
                               Qt::LeftButton, Qt::NoModifier));
  QCoreApplication::postEvent(
      control, new QMouseEvent(QEvent::MouseButtonRelease, middle, inWindow, global, Qt::LeftButton,
                               Qt::NoButton, Qt::NoModifier));
}

// What a screen reader is told of a TLabel: its caption as it reads (the
// accelerator's "&" left out, which Qt keeps for a label without a buddy),
// the control it labels, and a press action that clicks it as the mouse
// does (focusing labels and the file name act on a click).
class TLabelAccessible : public QAccessibleWidget {
 public:
  explicit TLabelAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

  QString text(QAccessible::Text t) const override {
    if (t != QAccessible::Name || !widget()->accessibleName().isEmpty())
      return QAccessibleWidget::text(t);
    return WithoutAccelerator(Label()->text());
  }

  QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(
      QAccessible::Relation match) const override {
    auto found = QAccessibleWidget::relations(match);
    if ((match & QAccessible::Labelled) && Label()->buddy() != nullptr) {
      found.append(
          {QAccessible::queryAccessibleInterface(Label()->buddy()), QAccessible::Labelled});
    }
    return found;
  }

  QStringList actionNames() const override {
    QStringList names = QAccessibleWidget::actionNames();
    if (widget()->isEnabled()) names << pressAction();
    return names;
  }

  void doAction(const QString& name) override {
    if (name != pressAction()) {
      QAccessibleWidget::doAction(name);
    } else if (widget()->isEnabled()) {
      PostClick(widget());
    }
  }

 private:
  QLabel* Label() const { return static_cast<QLabel*>(widget()); }
};

QAccessibleInterface* LabelAccessible(const QString&, QObject* object) {
  auto* label = qobject_cast<TLabel*>(object);
  return label != nullptr ? new TLabelAccessible(label) : nullptr;
}

}  // namespace

TLabel::TLabel(QWidget* parent) : QLabel(parent) {
  static const bool accessible = (QAccessible::installFactory(&LabelAccessible), true);
  Q_UNUSED(accessible);
  setTextFormat(Qt::PlainText);
}

QChar TLabel::Accelerator() const { return AcceleratorOf(text()); }

bool TLabel::TakeAccelerator() { return TakeLabelAccelerator(this); }

// QLabel counts the "&" as a character unless a buddy is set; the caption
// here always shows it as an underline.
QSize TLabel::sizeHint() const {
  if (wordWrap() || text().isEmpty()) return QLabel::sizeHint();
  const QSize textSize = fontMetrics().size(Qt::TextShowMnemonic | Qt::TextExpandTabs, text());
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
  const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
  int flags = QStyle::visualAlignment(layoutDirection(), alignment()) | Qt::TextShowMnemonic |
              Qt::TextExpandTabs;
  if (wordWrap()) flags |= Qt::TextWordWrap;
  style()->drawItemText(&painter, area, flags, palette(), isEnabled(), text(), foregroundRole());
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
  if (!control->isVisibleTo(window) || !control->isEnabledTo(window)) return false;
  const QWidget* target = control;
  while (target->focusProxy() != nullptr) target = target->focusProxy();
  return target->focusPolicy() != Qt::NoFocus;
}

}  // namespace platform
