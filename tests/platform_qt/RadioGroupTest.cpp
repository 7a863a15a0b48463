/*
 * Checks a radio button group by sending key, mouse and focus events to its buttons and comparing
 * the item index, the focus widget and the number of Click signals. Tests that need a window build
 * a fresh TFixture, whose window has to be shown and active because QApplication::focusWidget()
 * reports widgets of the active window. The Click count is what tells a choice made by the user
 * from one set by the program. A slot ending in _data fills the rows for the slot of the same
 * name, which Qt Test then runs once per row.
 */
#include <QApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QtTest>

#include "platform/qt/Controls.h"

using platform::TRadioGroup;

namespace {

// A shown, active window: an edit, the data type group, another edit, in
// this tab order.
struct TFixture {
  // Declared first because the initialisers below pass it as parent. It deletes its child widgets
  // when it goes, so the plain pointers need no delete.
  QWidget window;
  QLineEdit* before = new QLineEdit(&window);
  TRadioGroup* group = new TRadioGroup(&window);
  QLineEdit* after = nullptr;

  TFixture() {
    before->setGeometry(10, 10, 100, 22);
    group->setTitle(" Data Type ");
    group->setGeometry(32, 40, 90, 98);
    group->setItems({"as &string", "as &integer", "as &float", "as &date"});
    // Tests that expect "nothing changed" rely on this start value and compare against index 0.
    group->setItemIndex(0);
    // Qt adds new children at the end of the window's focus chain, so this edit is made once the
    // items are in place; made earlier, Tab would reach it before them.
    after = new QLineEdit(&window);
    after->setGeometry(10, 150, 100, 22);
    window.resize(200, 180);
    window.show();
    QApplication::setActiveWindow(&window);
  }

  QRadioButton* Item(int index) const { return group->Item(index); }
};

}  // namespace

class RadioGroupTest : public QObject {
  Q_OBJECT
 private slots:
  void itemsStandTopToBottomInsideTheFrame();
  void mouseClickSelectsAndClicksOnlyOnChange();
  void arrowKeysMoveFocusAndSelection_data();
  void arrowKeysMoveFocusAndSelection();
  void arrowKeysSkipDisabledItems();
  void focusedItemIsSelected_data();
  void focusedItemIsSelected();
  void setItemIndexEmitsNothing_data();
  void setItemIndexEmitsNothing();
  void layoutPropertiesInEitherOrder();
  void tabEntersAtTheSelectedItem_data();
  void tabEntersAtTheSelectedItem();
  void disabledGroupTakesNoFocus();
};

void RadioGroupTest::itemsStandTopToBottomInsideTheFrame() {
  TFixture fixture;
  QCOMPARE(fixture.group->Count(), 4);
  QCOMPARE(fixture.group->Items(),
           QStringList({"as &string", "as &integer", "as &float", "as &date"}));
  const int captionBottom = fixture.group->fontMetrics().height();
  // The first item is measured against the height of the caption's text, and each later one
  // against the bottom of the item above it, so one loop covers both the order and the room for
  // the caption.
  int previousBottom = captionBottom;
  for (int i = 0; i < 4; ++i) {
    const QRect item = fixture.Item(i)->geometry();
    QVERIFY(item.top() >= previousBottom);
    QVERIFY(fixture.group->rect().contains(item));
    QCOMPARE(item.height(), fixture.Item(0)->height());
    previousBottom = item.bottom();
  }
}

void RadioGroupTest::mouseClickSelectsAndClicksOnlyOnChange() {
  TFixture fixture;
  QSignalSpy clicks(fixture.group, &TRadioGroup::Click);
  // The fixture starts at item 0, so this click moves the index from 0 to 2 and must give one
  // Click. The second click finds item 2 already selected and must leave the count at 1.
  QTest::mouseClick(fixture.Item(2), Qt::LeftButton);
  QCOMPARE(fixture.group->ItemIndex(), 2);
  QCOMPARE(clicks.count(), 1);
  QCOMPARE(QApplication::focusWidget(), fixture.Item(2));
  QTest::mouseClick(fixture.Item(2), Qt::LeftButton);
  QCOMPARE(fixture.group->ItemIndex(), 2);
  QCOMPARE(clicks.count(), 1);
}

void RadioGroupTest::arrowKeysMoveFocusAndSelection_data() {
  QTest::addColumn<int>("start");
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("expected");
  QTest::newRow("down") << 0 << int(Qt::Key_Down) << 1;
  QTest::newRow("right") << 1 << int(Qt::Key_Right) << 2;
  QTest::newRow("up") << 2 << int(Qt::Key_Up) << 1;
  QTest::newRow("left") << 2 << int(Qt::Key_Left) << 1;
  // With four items the indices run from 0 to 3, so Down from 3 goes to 0 and Up from 0 goes to 3.
  QTest::newRow("down wraps to the first") << 3 << int(Qt::Key_Down) << 0;
  QTest::newRow("up wraps to the last") << 0 << int(Qt::Key_Up) << 3;
}

void RadioGroupTest::arrowKeysMoveFocusAndSelection() {
  QFETCH(int, start);
  QFETCH(int, key);
  QFETCH(int, expected);
  TFixture fixture;
  // The index is set before the focus because focusing an unselected item selects it and emits
  // Click. The spy comes after both, so it counts the key press alone.
  fixture.group->setItemIndex(start);
  fixture.Item(start)->setFocus();
  QSignalSpy clicks(fixture.group, &TRadioGroup::Click);

  QTest::keyClick(fixture.Item(start), Qt::Key(key));
  QCOMPARE(QApplication::focusWidget(), fixture.Item(expected));
  QCOMPARE(fixture.group->ItemIndex(), expected);
  QCOMPARE(clicks.count(), 1);
}

void RadioGroupTest::arrowKeysSkipDisabledItems() {
  TFixture fixture;
  // Down from item 0 would normally land on 1; with that one disabled the expected index is 2.
  fixture.Item(1)->setEnabled(false);
  fixture.Item(0)->setFocus();
  QTest::keyClick(fixture.Item(0), Qt::Key_Down);
  QCOMPARE(fixture.group->ItemIndex(), 2);
}

// An item that gets the focus other than by the mouse is selected as if
// clicked; the mouse selects on release only.
void RadioGroupTest::focusedItemIsSelected_data() {
  QTest::addColumn<int>("reason");
  QTest::addColumn<int>("selected");
  QTest::addColumn<int>("clicks");
  // Item 0 is selected at the start and item 3 gets the focus. An expected 3 with one click means
  // the focus did the selecting; 0 with no click means it left the selection alone.
  QTest::newRow("accelerator") << int(Qt::ShortcutFocusReason) << 3 << 1;
  QTest::newRow("tab") << int(Qt::TabFocusReason) << 3 << 1;
  QTest::newRow("program") << int(Qt::OtherFocusReason) << 3 << 1;
  QTest::newRow("mouse press") << int(Qt::MouseFocusReason) << 0 << 0;
  QTest::newRow("window activation") << int(Qt::ActiveWindowFocusReason) << 0 << 0;
}

void RadioGroupTest::focusedItemIsSelected() {
  QFETCH(int, reason);
  QFETCH(int, selected);
  QFETCH(int, clicks);
  TFixture fixture;
  QSignalSpy spy(fixture.group, &TRadioGroup::Click);
  if (reason == Qt::ActiveWindowFocusReason) {
    // Sent straight to the item, since only its reaction to this reason is tested; no window is
    // activated again. sendEvent() delivers at once, so an event on the stack is enough.
    QFocusEvent in(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(fixture.Item(3), &in);
  } else {
    fixture.Item(3)->setFocus(Qt::FocusReason(reason));
  }
  QCOMPARE(fixture.group->ItemIndex(), selected);
  QCOMPARE(spy.count(), clicks);
}

void RadioGroupTest::setItemIndexEmitsNothing_data() {
  QTest::addColumn<int>("index");
  QTest::addColumn<int>("selected");
  QTest::newRow("another item") << 2 << 2;
  QTest::newRow("none") << -1 << -1;
  QTest::newRow("below the range selects none") << -5 << -1;
  QTest::newRow("beyond the last selects the last") << 9 << 3;
}

void RadioGroupTest::setItemIndexEmitsNothing() {
  QFETCH(int, index);
  QFETCH(int, selected);
  TFixture fixture;
  QSignalSpy clicks(fixture.group, &TRadioGroup::Click);
  fixture.group->setItemIndex(index);
  QCOMPARE(fixture.group->ItemIndex(), selected);
  // When `selected` is -1 it equals no loop index, so the same line requires all four buttons to
  // be unchecked.
  for (int i = 0; i < 4; ++i) QCOMPARE(fixture.Item(i)->isChecked(), i == selected);
  QCOMPARE(clicks.count(), 0);
}

// A layout sets the properties in its own order.
void RadioGroupTest::layoutPropertiesInEitherOrder() {
  TRadioGroup indexFirst;
  // The group has no items yet, so index 1 has to be kept until the list arrives and then select
  // the second entry.
  indexFirst.setProperty("itemIndex", 1);
  indexFirst.setProperty("items", QStringList{"&Left Justify", "&Right Justify", "&Center"});
  QCOMPARE(indexFirst.ItemIndex(), 1);
  QCOMPARE(indexFirst.property("itemIndex").toInt(), 1);

  TRadioGroup itemsFirst;
  itemsFirst.setProperty("items", QStringList{"a", "b", "c"});
  itemsFirst.setProperty("itemIndex", 2);
  QCOMPARE(itemsFirst.ItemIndex(), 2);
  QCOMPARE(itemsFirst.property("items").toStringList(), QStringList({"a", "b", "c"}));
}

void RadioGroupTest::tabEntersAtTheSelectedItem_data() {
  QTest::addColumn<bool>("backwards");
  QTest::addColumn<int>("selected");
  // Item 2 is neither the first nor the last of the four, so landing on it cannot come from plain
  // tab order. The last two rows select the item at the edge where Tab or Backtab comes in.
  QTest::newRow("forwards") << false << 2;
  QTest::newRow("backwards") << true << 2;
  QTest::newRow("forwards to the first item") << false << 0;
  QTest::newRow("backwards to the last item") << true << 3;
}

void RadioGroupTest::tabEntersAtTheSelectedItem() {
  QFETCH(bool, backwards);
  QFETCH(int, selected);
  TFixture fixture;
  fixture.group->setItemIndex(selected);
  // A pressed item that was not released over takes the focus, but not
  // the tab stop.
  QTest::mousePress(fixture.Item(1), Qt::LeftButton);
  // The point is relative to the button and lies outside it, so the release makes no click and the
  // selection stays.
  QTest::mouseRelease(fixture.Item(1), Qt::LeftButton, {}, QPoint(-20, -20));
  QCOMPARE(fixture.group->ItemIndex(), selected);

  QLineEdit* from = backwards ? fixture.after : fixture.before;
  from->setFocus();
  QTest::keyClick(from, backwards ? Qt::Key_Backtab : Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget(), fixture.Item(selected));
  // The second key press must leave the group in one step, without stopping at its other items.
  QTest::keyClick(fixture.Item(selected), backwards ? Qt::Key_Backtab : Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget(), backwards ? fixture.before : fixture.after);
  QCOMPARE(fixture.group->ItemIndex(), selected);
}

void RadioGroupTest::disabledGroupTakesNoFocus() {
  TFixture fixture;
  fixture.group->setEnabled(false);
  QSignalSpy clicks(fixture.group, &TRadioGroup::Click);
  // Qt disables the children along with their parent, so no item may accept the focus, and the Tab
  // below has to go from the first edit straight to the last.
  for (int i = 0; i < 4; ++i) QVERIFY(!platform::CanFocus(fixture.Item(i)));
  fixture.before->setFocus();
  QTest::keyClick(fixture.before, Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget(), fixture.after);
  QTest::mouseClick(fixture.Item(2), Qt::LeftButton);
  QCOMPARE(fixture.group->ItemIndex(), 0);
  QCOMPARE(clicks.count(), 0);
}

QTEST_MAIN(RadioGroupTest)
#include "RadioGroupTest.moc"
