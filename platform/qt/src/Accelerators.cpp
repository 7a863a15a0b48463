#include "platform/qt/Accelerators.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "LabelAccelerator.h"
#include "platform/qt/Controls.h"

namespace platform {
namespace {

bool SameLetter(QChar a, QChar b) { return !a.isNull() && a.toCaseFolded() == b.toCaseFolded(); }

// The character a key press types: its text when that is one printable
// character other than a blank, else a letter or digit key (Alt may leave
// the text empty); null otherwise.
QChar TypedCharacter(const QKeyEvent& key) {
  const QString text = key.text();
  if (text.size() == 1 && text[0].isPrint() && !text[0].isSpace()) return text[0];
  const int code = key.key();
  if ((code >= Qt::Key_A && code <= Qt::Key_Z) || (code >= Qt::Key_0 && code <= Qt::Key_9))
    return QChar(code);
  return {};
}

Qt::KeyboardModifiers CommandModifiers(const QKeyEvent& key) {
  return key.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
}

bool IsAltCharacter(const QKeyEvent& key) {
  return CommandModifiers(key) == Qt::AltModifier && !TypedCharacter(key).isNull();
}

// Push buttons and radio items take no typed characters, so a character
// typed there is offered as an accelerator.
bool IsCharacterOnButton(const QKeyEvent& key, const QObject* receiver) {
  const QWidget* focus = QApplication::focusWidget();
  if (focus == nullptr || receiver != focus) return false;
  if (!qobject_cast<const QPushButton*>(focus) && !qobject_cast<const QRadioButton*>(focus))
    return false;
  const QString text = key.text();
  return CommandModifiers(key) == Qt::NoModifier && text.size() == 1 && text[0].isPrint() &&
         !text[0].isSpace();
}

bool TakeRadioItem(QRadioButton* item, QChar letter) {
  if (!SameLetter(AcceleratorOf(item->text()), letter) || !CanFocus(item)) return false;
  item->setFocus(Qt::ShortcutFocusReason);
  if (item->isChecked()) return true;
  if (auto* group = qobject_cast<TRadioGroup*>(item->parentWidget()))
    group->SelectAsClicked(item);
  else
    item->click();
  return true;
}

bool TakePushButton(QPushButton* button, QChar letter) {
  if (!SameLetter(AcceleratorOf(button->text()), letter) || !CanFocus(button)) return false;
  button->click();
  return true;
}

bool TakeControl(QWidget* control, QChar letter) {
  if (auto* group = qobject_cast<TRadioGroup*>(control)) {
    for (int i = 0; i < group->Count(); ++i)
      if (TakeRadioItem(group->Item(i), letter)) return true;
    return false;
  }
  if (auto* item = qobject_cast<QRadioButton*>(control)) {
    // A group's items are offered by their group, in item order.
    if (qobject_cast<TRadioGroup*>(item->parentWidget())) return false;
    return TakeRadioItem(item, letter);
  }
  if (auto* button = qobject_cast<QPushButton*>(control)) return TakePushButton(button, letter);
  return false;
}

}  // namespace

QChar AcceleratorOf(const QString& caption) {
  for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    if (caption[i + 1] != '&') return caption[i + 1];
    ++i;  // "&&" is a literal "&"
  }
  return {};
}

QString WithoutAccelerator(const QString& caption) {
  QString shown;
  shown.reserve(caption.size());
  for (qsizetype i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&' && i + 1 < caption.size()) ++i;  // "&x" or "&&"
    shown += caption[i];
  }
  return shown;
}

TAcceleratorRouter::TAcceleratorRouter(QWidget* window) : QObject(window), window_(window) {
  qApp->installEventFilter(this);
}

bool TAcceleratorRouter::Offer(QChar letter) {
  // Labels first, then the other controls, each in creation order.
  for (QLabel* label : window_->findChildren<QLabel*>()) {
    if (label->window() == window_ && SameLetter(AcceleratorOf(label->text()), letter) &&
        TakeLabelAccelerator(label))
      return true;
  }
  for (QWidget* control : window_->findChildren<QWidget*>()) {
    if (control->window() == window_ && TakeControl(control, letter)) return true;
  }
  return false;
}

bool TAcceleratorRouter::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress) return false;
  const auto* widget = qobject_cast<const QWidget*>(watched);
  if (widget == nullptr || widget->window() != window_) return false;
  auto* key = static_cast<QKeyEvent*>(event);

  if (IsAltCharacter(*key)) {
    // Accepting the override keeps Qt's mnemonic shortcuts from firing;
    // the key press that follows is routed here, taken or not.
    if (type == QEvent::ShortcutOverride)
      key->accept();
    else
      Offer(TypedCharacter(*key));
    return true;
  }
  if (type == QEvent::KeyPress && IsCharacterOnButton(*key, watched))
    return Offer(key->text().front());
  return false;
}

}  // namespace platform
