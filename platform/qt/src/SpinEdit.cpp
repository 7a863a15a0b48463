#include <QAccessible>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QToolButton>

#include "platform/Conversions.h"
#include "platform/Errors.h"
#include "platform/qt/Controls.h"

namespace platform {
namespace {

constexpr int kArrowWidth = 15;
constexpr int kFrame = 2;
constexpr int kRepeatDelayMs = 400;
constexpr int kRepeatIntervalMs = 100;

QToolButton* MakeArrow(QWidget* parent, Qt::ArrowType direction) {
  auto* arrow = new QToolButton(parent);
  arrow->setArrowType(direction);
  arrow->setFocusPolicy(Qt::NoFocus);
  arrow->setAutoRepeat(true);
  arrow->setAutoRepeatDelay(kRepeatDelayMs);
  arrow->setAutoRepeatInterval(kRepeatIntervalMs);
  return arrow;
}

bool IsEnter(const QKeyEvent& key) {
  return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
}

void SetAccessibleName(QWidget* part, const QString& name) {
  if (part->accessibleName() != name) part->setAccessibleName(name);
}

// The edit and the arrows carry the spin edit's name (its own or its
// label's): a screen reader lands in the edit, not in the spin edit, and
// finds the arrows on their own. Done when shown and when the focus enters,
// so a name given later is picked up.
void NameParts(TSpinEdit& spin) {
  const QAccessibleInterface* whole = QAccessible::queryAccessibleInterface(&spin);
  if (whole == nullptr) return;
  const QString name = whole->text(QAccessible::Name);
  SetAccessibleName(spin.Edit(), name);
  SetAccessibleName(spin.UpButton(), (name + " up").trimmed());
  SetAccessibleName(spin.DownButton(), (name + " down").trimmed());
}

}  // namespace

TSpinEdit::TSpinEdit(QWidget* parent)
    : QWidget(parent),
      edit_(new QLineEdit(this)),
      up_(MakeArrow(this, Qt::UpArrow)),
      down_(MakeArrow(this, Qt::DownArrow)),
      decimalSeparator_(QChar::fromLatin1(FormatSettingsFromLocale().DecimalSeparator)) {
  // Typed characters must arrive as key presses to be filtered.
  edit_->setAttribute(Qt::WA_InputMethodEnabled, false);
  edit_->setTextMargins(0, 0, kArrowWidth, 0);
  setFocusPolicy(Qt::StrongFocus);
  setFocusProxy(edit_);
  setSizePolicy(edit_->sizePolicy());
  up_->raise();
  down_->raise();

  edit_->installEventFilter(this);
  up_->installEventFilter(this);
  down_->installEventFilter(this);
  connect(up_, &QAbstractButton::clicked, this, [this] { Step(+1); });
  connect(down_, &QAbstractButton::clicked, this, [this] { Step(-1); });
  setValue(0);
}

int TSpinEdit::Value() const {
  try {
    return StrToInt(edit_->text().toUtf8().toStdString());
  } catch (const EConvertError&) {
    return min_;
  }
}

void TSpinEdit::setValue(int value) { edit_->setText(QString::number(value)); }

QString TSpinEdit::Text() const { return edit_->text(); }

void TSpinEdit::setText(const QString& text) { edit_->setText(text); }

QSize TSpinEdit::sizeHint() const { return edit_->sizeHint(); }

bool TSpinEdit::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edit_) {
    if (event->type() == QEvent::Show || event->type() == QEvent::FocusIn) NameParts(*this);
    if (event->type() == QEvent::KeyPress) return EditKeyPress(*static_cast<QKeyEvent*>(event));
    if (event->type() == QEvent::FocusOut) {
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      // Leaving for another window or a popup menu is no exit.
      if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) ClampOnExit();
    }
    return false;
  }
  if ((watched == up_ || watched == down_) && event->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && !edit_->hasFocus()) {
    // Before the arrow acts, so another spin edit's exit clamp comes first.
    edit_->setFocus(Qt::MouseFocusReason);
  }
  return false;
}

// True when the key press is used up here.
bool TSpinEdit::EditKeyPress(const QKeyEvent& key) {
  if (key.key() == Qt::Key_Up) {
    Step(+1);
    return true;
  }
  if (key.key() == Qt::Key_Down) {
    Step(-1);
    return true;
  }
  if (key.text().isEmpty()) return false;
  // Ctrl and Meta combinations are commands (paste, undo), not characters.
  if (key.modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) return false;
  // Alt with a character is an accelerator, never typed text.
  if (key.modifiers() & Qt::AltModifier) return true;
  if (!IsEnter(key) && IsAcceptedCharacter(key.text().front())) return false;
  Refuse();
  return true;
}

bool TSpinEdit::IsAcceptedCharacter(QChar character) const {
  const char16_t code = character.unicode();
  const bool control = code < u' ' || code == 0x7F;  // 0x7F: the Delete key
  return control || (code >= u'0' && code <= u'9') || code == u'+' || code == u'-' ||
         character == decimalSeparator_;
}

void TSpinEdit::Refuse() {
  QApplication::beep();
  emit Beeped();
}

void TSpinEdit::ClampOnExit() {
  const int value = Value();
  if (Clamped(value) != value) setValue(Clamped(value));
}

// In 64 bits, so that stepping past the 32-bit range clamps, not wraps.
void TSpinEdit::Step(int delta) { setValue(Clamped(static_cast<long long>(Value()) + delta)); }

int TSpinEdit::Clamped(long long value) const {
  if (value < min_) return min_;
  if (value > max_) return max_;
  return static_cast<int>(value);
}

void TSpinEdit::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  edit_->setGeometry(rect());
  const int left = width() - kFrame - kArrowWidth;
  const int inner = height() - 2 * kFrame;
  up_->setGeometry(left, kFrame, kArrowWidth, inner / 2);
  down_->setGeometry(left, kFrame + inner / 2, kArrowWidth, inner - inner / 2);
}

}  // namespace platform
