#include <QFocusEvent>
#include <algorithm>
#include <QKeyEvent>
#include <QRadioButton>

#include "platform/qt/Controls.h"

namespace platform {

// An item of a TRadioGroup: hands focus and arrow keys to its group.
class TRadioItem : public QRadioButton {
 public:
  TRadioItem(const QString& caption, TRadioGroup* group)
      : QRadioButton(caption, group), group_(group) {}

 protected:
  void focusInEvent(QFocusEvent* event) override {
    QRadioButton::focusInEvent(event);  // moves the tab stop to this item
    group_->ItemFocused(this, event->reason());
  }

  void keyPressEvent(QKeyEvent* event) override {
    const int direction = ArrowDirection(*event);
    if (direction == 0) {
      QRadioButton::keyPressEvent(event);
      return;
    }
    group_->MoveFocus(this, direction);
  }

 private:
  static int ArrowDirection(const QKeyEvent& key) {
    if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return 0;
    switch (key.key()) {
      case Qt::Key_Up:
      case Qt::Key_Left: return -1;
      case Qt::Key_Down:
      case Qt::Key_Right: return +1;
      default: return 0;
    }
  }

  TRadioGroup* group_;
};

TRadioGroup::TRadioGroup(QWidget* parent) : QGroupBox(parent) {}

QStringList TRadioGroup::Items() const {
  QStringList captions;
  for (const QRadioButton* item : items_) captions << item->text();
  return captions;
}

void TRadioGroup::setItems(const QStringList& captions) {
  qDeleteAll(items_);
  items_.clear();
  for (qsizetype i = 0; i < captions.size(); ++i) {
    auto* item = new TRadioItem(captions[i], this);
    connect(item, &QAbstractButton::clicked, this, [this, i] { ItemClicked(static_cast<int>(i)); });
    items_.append(item);
    item->show();
  }
  ArrangeItems();
  ApplyIndex(index_);
}

int TRadioGroup::ItemIndex() const {
  for (qsizetype i = 0; i < items_.size(); ++i)
    if (items_[i]->isChecked()) return static_cast<int>(i);
  return -1;
}

void TRadioGroup::setItemIndex(int index) {
  if (items_.isEmpty())
    index_ = index;
  else
    ApplyIndex(index);
}

QRadioButton* TRadioGroup::Item(int index) const { return items_.value(index, nullptr); }

int TRadioGroup::Count() const { return static_cast<int>(items_.size()); }

void TRadioGroup::SelectAsClicked(QRadioButton* item) {
  if (items_.contains(item) && !item->isChecked()) item->click();
}

void TRadioGroup::ItemClicked(int index) {
  FixTabStops();
  if (index == index_) return;
  index_ = index;
  emit Click();
}

// The mouse selects on release, as a click; other ways of focusing an item
// select it at once.
void TRadioGroup::ItemFocused(QRadioButton* item, Qt::FocusReason reason) {
  FixTabStops();
  if (reason != Qt::MouseFocusReason && reason != Qt::ActiveWindowFocusReason &&
      reason != Qt::PopupFocusReason)
    SelectAsClicked(item);
}

void TRadioGroup::MoveFocus(QRadioButton* from, int direction) {
  const int count = Count();
  const int start = static_cast<int>(items_.indexOf(from));
  for (int step = 1; step < count; ++step) {
    const int index = ((start + direction * step) % count + count) % count;
    QRadioButton* next = items_[index];
    if (!CanFocus(next)) continue;
    window()->setAttribute(Qt::WA_KeyboardFocusChange);  // show the focus
    next->setFocus(Qt::OtherFocusReason);
    SelectAsClicked(next);
    return;
  }
}

void TRadioGroup::ApplyIndex(int index) {
  const int last = Count() - 1;
  index_ = std::clamp(index, -1, last);
  if (index_ >= 0) {
    items_[index_]->setChecked(true);
  } else if (QRadioButton* checked = Item(ItemIndex())) {
    // An exclusive item refuses to be unchecked.
    checked->setAutoExclusive(false);
    checked->setChecked(false);
    checked->setAutoExclusive(true);
  }
  FixTabStops();
}

// Tab enters the group at the selected item, or at the first when none is.
void TRadioGroup::FixTabStops() {
  const int stop = std::max(ItemIndex(), 0);
  for (int i = 0; i < Count(); ++i)
    items_[i]->setFocusPolicy(i == stop ? Qt::StrongFocus : Qt::ClickFocus);
}

// The items share the height below the caption equally, as the platform's
// radio group places them.
void TRadioGroup::ArrangeItems() {
  const int count = Count();
  if (count == 0) return;
  const int textHeight = fontMetrics().height();
  const int spare = std::max(height() - textHeight - 5, 0);
  const int itemHeight = spare / count;
  const int top = textHeight + 1 + (spare % count) / 2;
  for (int i = 0; i < count; ++i)
    items_[i]->setGeometry(8, top + i * itemHeight, width() - 10, itemHeight);
}

void TRadioGroup::resizeEvent(QResizeEvent* event) {
  QGroupBox::resizeEvent(event);
  ArrangeItems();
}

void TRadioGroup::changeEvent(QEvent* event) {
  QGroupBox::changeEvent(event);
  if (event->type() == QEvent::FontChange) ArrangeItems();
}

}  // namespace platform
