// The standard controls of a window, as its handlers expect them.
#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QStringList>
#include <QWidget>

class QAbstractButton;
class QLineEdit;
class QRadioButton;

namespace platform {

// A label whose caption's "&x" underlines x (also without a focus control)
// and whose focus control is its buddy.
class TLabel : public QLabel {
  Q_OBJECT
 public:
  explicit TLabel(QWidget* parent = nullptr);
  QWidget* FocusControl() const { return buddy(); }
  // The letter after "&" in the caption, or a null QChar.
  QChar Accelerator() const;
  // Offered an accelerator letter: takes it when enabled with a focus
  // control that can take the focus, and moves the focus there.
  bool TakeAccelerator();
};

// True when `control` lies on a window and it and every widget containing
// it are visible and enabled, and it accepts the focus.
bool CanFocus(const QWidget* control);

// An integer edit with up and down arrows.
//
// Value() reads the text with StrToInt; a text it rejects counts as
// MinValue, and reading never clamps. The text is changed only on focus
// loss (a value outside MinValue..MaxValue is clamped) and by the arrows and
// the Up/Down keys (value read +/- 1, clamped). A held arrow steps after
// 400 ms, then every 100 ms. Typed characters other than digits, "+", "-",
// the decimal separator and control characters (Enter excluded) are refused
// with a beep; pasting is allowed.
class TSpinEdit : public QWidget {
  Q_OBJECT
  Q_PROPERTY(int minValue READ MinValue WRITE setMinValue)
  Q_PROPERTY(int maxValue READ MaxValue WRITE setMaxValue)
  Q_PROPERTY(int value READ Value WRITE setValue)
 public:
  explicit TSpinEdit(QWidget* parent = nullptr);

  int MinValue() const { return min_; }
  int MaxValue() const { return max_; }
  void setMinValue(int value) { min_ = value; }
  void setMaxValue(int value) { max_ = value; }

  int Value() const;
  void setValue(int value);  // shows `value` as it is
  QString Text() const;
  void setText(const QString& text);
  void setDecimalSeparator(QChar separator) { decimalSeparator_ = separator; }

  QLineEdit* Edit() const { return edit_; }
  QAbstractButton* UpButton() const { return up_; }
  QAbstractButton* DownButton() const { return down_; }

 signals:
  // A typed character was refused (the beep has sounded).
  void beeped();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Step(int delta);
  int Clamped(int value) const;

  QLineEdit* edit_;
  QAbstractButton* up_;
  QAbstractButton* down_;
  int min_ = 0;
  int max_ = 100;
  QChar decimalSeparator_ = '.';
};

// A framed group of radio items, one of which is selected.
class TRadioGroup : public QGroupBox {
  Q_OBJECT
  Q_PROPERTY(QStringList items READ Items WRITE setItems)
  Q_PROPERTY(int itemIndex READ ItemIndex WRITE setItemIndex)
 public:
  explicit TRadioGroup(QWidget* parent = nullptr);

  QStringList Items() const;
  void setItems(const QStringList& captions);  // items laid out top to bottom
  int ItemIndex() const;                       // -1 when none is selected
  void setItemIndex(int index);                // emits no Click
  QRadioButton* Item(int index) const;
  int Count() const;

 signals:
  // The user selected another item: mouse, arrow keys, or an item that
  // received the focus while not selected (accelerator).
  void Click();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace platform
