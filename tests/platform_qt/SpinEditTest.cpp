/*
 * Exercises a spin edit made up of a text edit and two arrow buttons: how its text is read as a
 * number, when it is brought into range, which keys it takes, and how the arrows step and repeat.
 * Tests put in text with setText() or Enter(), send events to the edit or an arrow, and compare
 * Text() or Value(). The two are kept apart on purpose: Value() interprets the text and leaves it
 * alone, while a step or a move to another control may rewrite it. Focus matters throughout, so
 * the fixture's window is shown and active.
 */
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

#include "platform/qt/Controls.h"

using platform::TSpinEdit;

namespace {

// A shown, active window with two spin edits (1..255) and a plain edit.
struct TFixture {
  // Has to stay ahead of the pointers: members are initialised in the order of declaration, and
  // MakeSpin() already uses the window as parent.
  QWidget window;
  TSpinEdit* row = MakeSpin(10);
  TSpinEdit* col = MakeSpin(40);
  QLineEdit* other = new QLineEdit(&window);

  TFixture() {
    other->setGeometry(10, 70, 100, 22);
    window.resize(200, 110);
    window.show();
    QApplication::setActiveWindow(&window);
  }

  TSpinEdit* MakeSpin(int top) {
    auto* spin = new TSpinEdit(&window);
    spin->setMinValue(1);
    spin->setMaxValue(255);
    spin->setValue(1);
    // Set explicitly so that the results do not depend on the locale of the machine running the
    // tests.
    spin->setDecimalSeparator('.');
    spin->setGeometry(10, top, 50, 22);
    return spin;
  }

  // Focus in the row's edit with `text` in it, the cursor at its end.
  void Enter(const QString& text) {
    row->setFocus();
    row->setText(text);
    // Puts the cursor at the end with nothing selected, so a typed key is appended: "5" and then 7
    // gives "57". A selection would be replaced instead.
    row->Edit()->end(false);
  }
};

// The names a screen reader reads on the edit, the up and the down arrow.
QStringList PartNames(const TSpinEdit& spin) {
  QStringList names;
  // The casts give the list one element type, which the range-based for needs in order to deduce
  // it.
  for (QWidget* part : {static_cast<QWidget*>(spin.Edit()), static_cast<QWidget*>(spin.UpButton()),
                        static_cast<QWidget*>(spin.DownButton())})
    names << QAccessible::queryAccessibleInterface(part)->text(QAccessible::Name);
  return names;
}

}  // namespace

class SpinEditTest : public QObject {
  Q_OBJECT
 private slots:
  void readsWithoutClamping_data();
  void readsWithoutClamping();
  void clampsOnlyWhenTheFocusLeavesForAnotherControl_data();
  void clampsOnlyWhenTheFocusLeavesForAnotherControl();
  void keys_data();
  void keys();
  void pasteIsAllowed();
  void arrowClickStepsOnce_data();
  void arrowClickStepsOnce();
  void arrowHeldRepeatsAfter400msThenEvery100ms();
  void arrowRepeatsOnlyWhileThePointerStaysOnIt();
  void arrowPressMovesTheFocusFirst();
  void partsAreNamedAfterTheSpinEdit();
};

void SpinEditTest::readsWithoutClamping_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("value");
  // Text that is no number reads as 1, which is also the fixture's minimum. A number outside
  // 1..255 is returned as it stands, so "300" gives 300 and "-5" gives -5.
  QTest::newRow("empty") << "" << 1;
  QTest::newRow("letters") << "abc" << 1;
  QTest::newRow("lone plus") << "+" << 1;
  QTest::newRow("lone minus") << "-" << 1;
  QTest::newRow("leading blank") << " 7" << 7;
  // A blank is accepted before the digits but not after them, so this reads as 1 and not as 7.
  QTest::newRow("trailing blank") << "7 " << 1;
  // The dollar sign marks hexadecimal: 15 * 16 + 15 = 255.
  QTest::newRow("hexadecimal") << "$FF" << 255;
  QTest::newRow("above the range") << "300" << 300;
  QTest::newRow("zero") << "0" << 0;
  QTest::newRow("negative") << "-5" << -5;
  QTest::newRow("decimal separator") << "1.5" << 1;
}

void SpinEditTest::readsWithoutClamping() {
  QFETCH(QString, text);
  QFETCH(int, value);
  TFixture fixture;
  fixture.row->setText(text);
  QCOMPARE(fixture.row->Value(), value);
  QCOMPARE(fixture.row->Text(), text);  // reading changes nothing
}

void SpinEditTest::clampsOnlyWhenTheFocusLeavesForAnotherControl_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("reason");  // how the focus leaves
  QTest::addColumn<QString>("after");
  // Kept as int because Qt Test checks the type of each value streamed into a row against its
  // column, and the enum is a type of its own.
  const int toControl = Qt::TabFocusReason;
  QTest::newRow("above the range") << "300" << toControl << "255";
  QTest::newRow("below the range") << "0" << toControl << "1";
  QTest::newRow("negative") << "-5" << toControl << "1";
  // $100 is 256, one above the maximum, so it is replaced by the decimal "255". $FF is exactly 255
  // and keeps its spelling.
  QTest::newRow("hexadecimal above") << "$100" << toControl << "255";
  QTest::newRow("hexadecimal within stays as typed") << "$FF" << toControl << "$FF";
  QTest::newRow("within") << "7" << toControl << "7";
  QTest::newRow("leading blank stays") << " 7" << toControl << " 7";
  // Letters and empty text read as 1, which is within the range, so there is nothing to clamp and
  // the text stays.
  QTest::newRow("letters stay") << "abc" << toControl << "abc";
  QTest::newRow("empty stays") << "" << toControl << "";
  // With these two reasons the user has not moved on to another control, so even an out-of-range
  // "300" must survive.
  QTest::newRow("window deactivated") << "300" << int(Qt::ActiveWindowFocusReason) << "300";
  QTest::newRow("popup menu") << "300" << int(Qt::PopupFocusReason) << "300";
}

void SpinEditTest::clampsOnlyWhenTheFocusLeavesForAnotherControl() {
  QFETCH(QString, text);
  QFETCH(int, reason);
  QFETCH(QString, after);
  TFixture fixture;
  fixture.Enter(text);
  if (reason == Qt::TabFocusReason) {
    fixture.other->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), fixture.other);
  } else {
    // Only the event is sent and the focus stays where it is, because the test concerns how the
    // edit treats the reason.
    QFocusEvent out(QEvent::FocusOut, Qt::FocusReason(reason));
    QApplication::sendEvent(fixture.row->Edit(), &out);
  }
  QCOMPARE(fixture.row->Text(), after);
}

void SpinEditTest::keys_data() {
  QTest::addColumn<QString>("initial");
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("modifiers");
  QTest::addColumn<QChar>("separator");
  QTest::addColumn<QString>("after");
  QTest::addColumn<int>("beeps");
  const int none = Qt::NoModifier;
  const QChar dot('.');
  QTest::newRow("Up steps") << "7" << int(Qt::Key_Up) << none << dot << "8" << 0;
  QTest::newRow("Down steps") << "7" << int(Qt::Key_Down) << none << dot << "6" << 0;
  QTest::newRow("Up at the maximum") << "255" << int(Qt::Key_Up) << none << dot << "255" << 0;
  QTest::newRow("Down at the minimum") << "1" << int(Qt::Key_Down) << none << dot << "1" << 0;
  // "abc" reads as 1. One down is 0, which is brought back to 1; one up, in the next row, is 2.
  QTest::newRow("Down on letters") << "abc" << int(Qt::Key_Down) << none << dot << "1" << 0;
  QTest::newRow("Up on letters") << "abc" << int(Qt::Key_Up) << none << dot << "2" << 0;
  // The step comes first and the clamp after it: 300 - 1 = 299, which becomes 255. Likewise 0 + 1
  // = 1 is in range and stays.
  QTest::newRow("Down from above") << "300" << int(Qt::Key_Down) << none << dot << "255" << 0;
  QTest::newRow("Up from zero") << "0" << int(Qt::Key_Up) << none << dot << "1" << 0;
  // Adding 1 to the largest 32-bit int would overflow, so the step must reach 255 without going
  // through a wrapped negative number. The next row is the same case at the other end.
  QTest::newRow("Up at the 32-bit maximum")
      << "2147483647" << int(Qt::Key_Up) << none << dot << "255" << 0;
  QTest::newRow("Down at the 32-bit minimum")
      << "-2147483648" << int(Qt::Key_Down) << none << dot << "1" << 0;
  // A refused key leaves the text as it was and beeps once; an accepted one is silent.
  QTest::newRow("Return beeps") << "5" << int(Qt::Key_Return) << none << dot << "5" << 1;
  QTest::newRow("Enter beeps") << "5" << int(Qt::Key_Enter) << none << dot << "5" << 1;
  QTest::newRow("letter beeps") << "5" << int(Qt::Key_A) << none << dot << "5" << 1;
  QTest::newRow("blank beeps") << "5" << int(Qt::Key_Space) << none << dot << "5" << 1;
  QTest::newRow("other separator beeps") << "5" << int(Qt::Key_Comma) << none << dot << "5" << 1;
  QTest::newRow("digit") << "5" << int(Qt::Key_7) << none << dot << "57" << 0;
  // Characters are accepted one by one and not for the number they form, so "5+" may be typed
  // although it is no number.
  QTest::newRow("plus") << "5" << int(Qt::Key_Plus) << none << dot << "5+" << 0;
  QTest::newRow("minus") << "5" << int(Qt::Key_Minus) << none << dot << "5-" << 0;
  QTest::newRow("decimal separator") << "5" << int(Qt::Key_Period) << none << dot << "5." << 0;
  // The same comma key beeps in the row further up, where the separator is a dot.
  QTest::newRow("locale's separator")
      << "5" << int(Qt::Key_Comma) << none << QChar(',') << "5," << 0;
  QTest::newRow("backspace") << "57" << int(Qt::Key_Backspace) << none << dot << "5" << 0;
  // A key held with Alt or Ctrl must neither insert its letter nor beep.
  QTest::newRow("Alt with a letter is no text")
      << "5" << int(Qt::Key_R) << int(Qt::AltModifier) << dot << "5" << 0;
  QTest::newRow("Ctrl+A is a command")
      << "5" << int(Qt::Key_A) << int(Qt::ControlModifier) << dot << "5" << 0;
}

void SpinEditTest::keys() {
  QFETCH(QString, initial);
  QFETCH(int, key);
  QFETCH(int, modifiers);
  QFETCH(QChar, separator);
  QFETCH(QString, after);
  QFETCH(int, beeps);
  TFixture fixture;
  fixture.row->setDecimalSeparator(separator);
  fixture.Enter(initial);
  // Created after Enter(), so it counts only what the key press causes.
  QSignalSpy beeped(fixture.row, &TSpinEdit::Beeped);

  QTest::keyClick(fixture.row->Edit(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
  QCOMPARE(fixture.row->Text(), after);
  QCOMPARE(beeped.count(), beeps);
}

void SpinEditTest::pasteIsAllowed() {
  TFixture fixture;
  fixture.Enter("5");
  QSignalSpy beeped(fixture.row, &TSpinEdit::Beeped);
  // The filter concerns typed keys, so letters from the clipboard get in silently, through Ctrl+V
  // and Shift+Insert alike. The text is then no number, and Value() reads it as 1.
  QApplication::clipboard()->setText("abc");
  QTest::keyClick(fixture.row->Edit(), Qt::Key_V, Qt::ControlModifier);
  QCOMPARE(fixture.row->Text(), QString("5abc"));
  QTest::keyClick(fixture.row->Edit(), Qt::Key_Insert, Qt::ShiftModifier);
  QCOMPARE(fixture.row->Text(), QString("5abcabc"));
  QCOMPARE(beeped.count(), 0);
  QCOMPARE(fixture.row->Value(), 1);
}

void SpinEditTest::arrowClickStepsOnce_data() {
  QTest::addColumn<bool>("up");
  QTest::addColumn<QString>("initial");
  QTest::addColumn<QString>("after");
  QTest::newRow("up") << true << "7"
                      << "8";
  QTest::newRow("down") << false << "7"
                        << "6";
  QTest::newRow("up at the maximum") << true << "255"
                                     << "255";
  // "abc" reads as 1, the step gives 0, and the clamp brings it back to 1.
  QTest::newRow("down on letters") << false << "abc"
                                   << "1";
  QTest::newRow("up from above the range") << true << "300"
                                           << "255";
}

void SpinEditTest::arrowClickStepsOnce() {
  QFETCH(bool, up);
  QFETCH(QString, initial);
  QFETCH(QString, after);
  TFixture fixture;
  fixture.row->setText(initial);
  QAbstractButton* arrow = up ? fixture.row->UpButton() : fixture.row->DownButton();
  QTest::mousePress(arrow, Qt::LeftButton);
  QCOMPARE(fixture.row->Text(), initial);  // a click steps on release
  QTest::mouseRelease(arrow, Qt::LeftButton);
  QCOMPARE(fixture.row->Text(), after);
  QVERIFY2(!arrow->isDown(), "released, the arrow would repeat");
}

// Both arrows repeat while held: the first repeat 400 ms after the press,
// the next ones 100 ms apart, as Windows' spin buttons do. Qt's button
// times the repeats; the test reads its settings and sees one repeat come
// while the arrow is held. The release over the arrow is the click's own
// step.
void SpinEditTest::arrowHeldRepeatsAfter400msThenEvery100ms() {
  TFixture fixture;
  for (QAbstractButton* arrow : {fixture.row->UpButton(), fixture.row->DownButton()}) {
    QVERIFY(arrow->autoRepeat());
    QCOMPARE(arrow->autoRepeatDelay(), 400);
    QCOMPARE(arrow->autoRepeatInterval(), 100);
  }
  fixture.row->setText("10");
  QAbstractButton* arrow = fixture.row->UpButton();
  QTest::mousePress(arrow, Qt::LeftButton);
  QCOMPARE(fixture.row->Value(), 10);  // a press alone does not step
  // Handles events while it waits, which lets the repeat timer fire, and goes on as soon as the
  // value has moved. The 5000 ms are only an upper limit for slow machines.
  QTRY_VERIFY_WITH_TIMEOUT(fixture.row->Value() > 10, 5000);
  // Read back instead of assumed to be 11, since a slow run may let in more than one repeat. The
  // release then adds exactly one, such as 11 to 12.
  const int repeated = fixture.row->Value();
  QTest::mouseRelease(arrow, Qt::LeftButton);
  QCOMPARE(fixture.row->Value(), repeated + 1);
  QVERIFY2(!arrow->isDown(), "released, the arrow would go on repeating");
}

void SpinEditTest::arrowRepeatsOnlyWhileThePointerStaysOnIt() {
  TFixture fixture;
  fixture.row->setText("10");
  QAbstractButton* arrow = fixture.row->UpButton();
  const QPoint outside(arrow->width() + 40, arrow->height() + 40);

  QTest::mousePress(arrow, Qt::LeftButton);
  // Dragging off the button while it is held makes isDown() false, and with that the repeating
  // ends.
  QTest::mouseMove(arrow, outside);
  QVERIFY2(!arrow->isDown(), "off the arrow, it would go on repeating");
  QCOMPARE(fixture.row->Value(), 10);
  QTest::mouseRelease(arrow, Qt::LeftButton, {}, outside);
  QCOMPARE(fixture.row->Value(), 10);  // released off the arrow: no click
}

// The other spin edit's exit clamp happens before this one steps.
void SpinEditTest::arrowPressMovesTheFocusFirst() {
  TFixture fixture;
  fixture.Enter("300");
  fixture.col->setText("7");
  QString rowTextWhenColStepped;
  // Connected after the setText("7") above, so the lambda runs only for the step. It records the
  // row's text at that moment, which proves the order: 300 had already become 255 when 7 became 8.
  connect(fixture.col->Edit(), &QLineEdit::textChanged, this,
          [&] { rowTextWhenColStepped = fixture.row->Text(); });

  QTest::mousePress(fixture.col->UpButton(), Qt::LeftButton);
  // The press hands the focus to the edit beside the arrow and not to the arrow itself, which has
  // Qt::NoFocus. This is what makes the row lose the focus and clamp.
  QCOMPARE(QApplication::focusWidget(), fixture.col->Edit());
  QCOMPARE(fixture.row->Text(), QString("255"));
  QTest::mouseRelease(fixture.col->UpButton(), Qt::LeftButton);
  QCOMPARE(fixture.col->Text(), QString("8"));
  QCOMPARE(rowTextWhenColStepped, QString("255"));
  QVERIFY(fixture.col->UpButton()->focusPolicy() == Qt::NoFocus);
}

// A screen reader lands in the edit and finds the arrows: each part is
// named after the spin edit's label, and follows a name given later.
void SpinEditTest::partsAreNamedAfterTheSpinEdit() {
  QWidget window;
  auto* spin = new TSpinEdit(&window);
  auto* label = new QLabel("&Row", &window);
  // The buddy link is what ties the label to the spin edit. The ampersand only marks the shortcut
  // letter and must not show up in the names.
  label->setBuddy(spin);
  auto* other = new QLineEdit(&window);
  window.show();
  QApplication::setActiveWindow(&window);
  QCOMPARE(PartNames(*spin), QStringList({"Row", "Row up", "Row down"}));
  QCOMPARE(QAccessible::queryAccessibleInterface(spin->Edit())->role(), QAccessible::EditableText);
  QCOMPARE(QAccessible::queryAccessibleInterface(spin->UpButton())->role(), QAccessible::Button);

  // Moves the focus away first, so that the setFocus() below is a real entry into the spin edit
  // after its name has changed.
  other->setFocus(Qt::TabFocusReason);
  spin->setAccessibleName("Line");
  spin->setFocus(Qt::TabFocusReason);
  QCOMPARE(PartNames(*spin), QStringList({"Line", "Line up", "Line down"}));
}

QTEST_MAIN(SpinEditTest)
#include "SpinEditTest.moc"
