/// @file
/// The standard controls of a window, as its handlers expect them.
#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QList>
#include <QStringList>
#include <QWidget>

class QAbstractButton;
class QKeyEvent;
class QLineEdit;
class QRadioButton;

namespace platform {

/// A label whose caption's "&x" underlines x (also without a focus control)
/// and whose focus control is its buddy. The caption is plain text; "&&"
/// shows one "&". Screen readers get the caption as it reads, the focus
/// control as the control it labels, and a press action that clicks the
/// label as the mouse does.
class TLabel : public QLabel {
  Q_OBJECT
 public:
  /// An empty label on `parent`, without a focus control.
  explicit TLabel(QWidget* parent = nullptr);
  /// The control the label focuses (its buddy), or null.
  QWidget* FocusControl() const { return buddy(); }
  /// The letter after "&" in the caption, or a null QChar.
  QChar Accelerator() const;
  /// Offered an accelerator letter: takes it when enabled with a focus
  /// control that can take the focus, and moves the focus there.
  bool TakeAccelerator();

  /// @{
  /// The caption's size, the accelerator's "&" not counted.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  /// @}

 protected:
  /// Paints the caption as it reads, the accelerator underlined.
  void paintEvent(QPaintEvent* event) override;
};

/// True when `control` lies on a window and it and every widget containing
/// it, up to that window, are visible and enabled, and it (or its focus
/// proxy) accepts the focus.
bool CanFocus(const QWidget* control);

/// An integer edit with up and down arrows.
///
/// Value() reads the text with StrToInt; a text it rejects counts as
/// MinValue, and reading never clamps. The text is changed only on focus
/// loss to another control (a value outside MinValue..MaxValue is clamped)
/// and by the arrows and the Up/Down keys (value read +/- 1, clamped). An
/// arrow steps when a click on it ends over it; held, it also steps 400 ms
/// after the press, then every 100 ms while the pointer stays on it. A press
/// on an arrow first moves the focus into the edit. Typed characters other
/// than digits, "+", "-", the decimal separator and control characters
/// (Enter excluded) are refused with a beep; pasting is allowed.
/// The focus goes to Edit() (focus proxy). For screen readers the edit takes
/// the spin edit's name and the arrows that name with " up" and " down".
class TSpinEdit : public QWidget {
  Q_OBJECT
  /// @{
  /// The bounds and value, for the window's layout (see the accessors).
  Q_PROPERTY(int minValue READ MinValue WRITE setMinValue)
  Q_PROPERTY(int maxValue READ MaxValue WRITE setMaxValue)
  Q_PROPERTY(int value READ Value WRITE setValue)
  /// @}
 public:
  /// An empty edit on `parent`, bounds 0 and 100, the locale's decimal
  /// separator.
  explicit TSpinEdit(QWidget* parent = nullptr);

  /// @{
  /// The bounds that losing the focus and the arrows clamp to; setting one
  /// changes neither the text nor the other bound.
  int MinValue() const { return min_; }
  int MaxValue() const { return max_; }
  void setMinValue(int value) { min_ = value; }
  void setMaxValue(int value) { max_ = value; }
  /// @}

  /// The text read with StrToInt; MinValue when it rejects the text.
  int Value() const;
  void setValue(int value);  ///< shows `value` as it is
  /// The text as typed.
  QString Text() const;
  /// Shows `text` as it is, checked by nothing.
  void setText(const QString& text);
  /// The user's decimal separator, accepted as a typed character; the
  /// locale's by default.
  void setDecimalSeparator(QChar separator) { decimalSeparator_ = separator; }

  /// @{
  /// The parts: the edit that takes the focus, the up and down arrows.
  QLineEdit* Edit() const { return edit_; }
  QAbstractButton* UpButton() const { return up_; }
  QAbstractButton* DownButton() const { return down_; }
  /// @}

  /// The edit's own size; the arrows lie inside it.
  QSize sizeHint() const override;

 signals:
  /// A typed character was refused (the beep has sounded).
  void Beeped();

 protected:
  /// Watches the edit's keys and focus and the arrows' presses, as above.
  bool eventFilter(QObject* watched, QEvent* event) override;
  /// Fits the edit to the new size, the arrows at its right end.
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool EditKeyPress(const QKeyEvent& key);
  bool IsAcceptedCharacter(QChar character) const;
  void Refuse();
  void ClampOnExit();
  void Step(int delta);
  int Clamped(long long value) const;

  QLineEdit* edit_;
  QAbstractButton* up_;
  QAbstractButton* down_;
  int min_ = 0;
  int max_ = 100;
  QChar decimalSeparator_ = '.';
};

/// A framed group of radio items, one of which is selected, laid out top to
/// bottom. The arrow keys move the focus and the selection among the items
/// (wrapping); Tab enters the group at the selected item (the first when
/// none is); an item that receives the focus other than by the mouse while
/// not selected becomes selected as if clicked.
class TRadioGroup : public QGroupBox {
  Q_OBJECT
  /// @{
  /// The items and the selected one, for the window's layout (see the
  /// accessors).
  Q_PROPERTY(QStringList items READ Items WRITE setItems)
  Q_PROPERTY(int itemIndex READ ItemIndex WRITE setItemIndex)
  /// @}
 public:
  /// A group without items on `parent`.
  explicit TRadioGroup(QWidget* parent = nullptr);

  /// The items' captions, in order.
  QStringList Items() const;
  void setItems(const QStringList& captions);  ///< keeps ItemIndex if valid
  int ItemIndex() const;                       ///< -1 when none is selected
  /// Emits no Click. Out of range: -1 and below selects none, beyond the
  /// last selects the last; before any items exist the index is kept for
  /// setItems (a layout may set it first).
  void setItemIndex(int index);
  /// The item at `index`, null when there is none.
  QRadioButton* Item(int index) const;
  /// How many items there are.
  int Count() const;

  /// Selects `item` as a click on it does (Click when the selection
  /// changes); nothing when it is selected already.
  void SelectAsClicked(QRadioButton* item);

 signals:
  /// The user selected another item: mouse, arrow keys, or an item that
  /// received the focus while not selected (accelerator).
  void Click();

 protected:
  /// Lays the items out top to bottom in the new size.
  void resizeEvent(QResizeEvent* event) override;
  /// Lays the items out again when the font changes.
  void changeEvent(QEvent* event) override;

 private:
  friend class TRadioItem;
  void ItemClicked(int index);
  void ItemFocused(QRadioButton* item, Qt::FocusReason reason);
  void MoveFocus(QRadioButton* from, int direction);
  void ApplyIndex(int index);
  void ArrangeItems();
  void FixTabStops();

  QList<QRadioButton*> items_;
  int index_ = -1;  ///< the selected item as last set or clicked
};

}  // namespace platform
