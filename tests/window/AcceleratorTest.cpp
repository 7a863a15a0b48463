// The window's accelerator letters: which control takes each letter with
// these captions, in each state of the window.
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "TestRegistry.h"
#include "WindowHarness.h"
#include "WindowTest.h"

namespace {

// The state the window is brought to before the letter is typed. An open file enables buttons and
// the integer type disables the alignment group, so the same letter can end at a different control
// in each state.
enum class TStart { kNoFile, kFileOpen, kIntegerChosen, kIntegerChosenFileOpen };

}  // namespace

// Test columns travel through QVariant, so the enum is declared as a meta type. The macro has to
// stand at global scope, hence the unnamed namespace ends before it.
Q_DECLARE_METATYPE(TStart)

class AcceleratorTest : public window_test::TWindowTest {
  Q_OBJECT

 private slots:
  void lettersReachTheFirstControlThatTakesThem_data() {
    QTest::addColumn<TStart>("start");
    QTest::addColumn<QString>("focus");  // where the letter is typed
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<bool>("alt");
    QTest::addColumn<QString>("focusAfter");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("alignment");
    QTest::addColumn<bool>("alignEnabled");
    QTest::addColumn<bool>("fileOpen");

    QTest::newRow("Alt+C with a file open closes it")
        << TStart::kFileOpen << "edInp" << Qt::Key_C << true << "edInp" << 0 << 0 << true << false;
    QTest::newRow("Alt+C without a file selects Center")
        << TStart::kNoFile << "edInp" << Qt::Key_C << true << "rgAlign/2" << 0 << 2 << true
        << false;
    // The alignment 2 expected here comes from choosing the integer type, which sets and disables
    // the group, not from the letter.
    QTest::newRow("Alt+C without a file, alignment disabled: nothing")
        << TStart::kIntegerChosen << "edInp" << Qt::Key_C << true << "edInp" << 1 << 2 << false
        << false;
    // The open file makes the width button a real candidate for S. Going back to string enables
    // the alignment again but leaves it at 2, where the integer type had put it.
    QTest::newRow("Alt+S selects as string, never Set cols width")
        << TStart::kIntegerChosenFileOpen << "edInp" << Qt::Key_S << true << "rgType/0" << 0 << 2
        << true << true;
    QTest::newRow("Alt+R goes to the row, not Right Justify")
        << TStart::kNoFile << "edInp" << Qt::Key_R << true << "SpinRow" << 0 << 0 << true << false;
    QTest::newRow("Alt+W goes to the widths")
        << TStart::kNoFile << "btAdd" << Qt::Key_W << true << "edWidth" << 0 << 0 << true << false;
    QTest::newRow("Alt+A adds, the focus stays")
        << TStart::kNoFile << "edInp" << Qt::Key_A << true << "edInp" << 0 << 0 << true << true;
    QTest::newRow("Alt+I selects as integer") << TStart::kNoFile << "edInp" << Qt::Key_I << true
                                              << "rgType/1" << 1 << 2 << false << false;
    QTest::newRow("Alt+F selects as float") << TStart::kNoFile << "edInp" << Qt::Key_F << true
                                            << "rgType/2" << 2 << 2 << false << false;
    // A date moves the alignment to 1 (right), where integer and float move it to 2 (centre).
    QTest::newRow("Alt+D selects as date") << TStart::kNoFile << "edInp" << Qt::Key_D << true
                                           << "rgType/3" << 3 << 1 << false << false;
    QTest::newRow("Alt+L selects Left Justify") << TStart::kNoFile << "edInp" << Qt::Key_L << true
                                                << "rgAlign/0" << 0 << 0 << true << false;
    QTest::newRow("Alt+L with the alignment disabled: nothing")
        << TStart::kIntegerChosen << "edInp" << Qt::Key_L << true << "edInp" << 1 << 2 << false
        << false;
    QTest::newRow("Alt+N: the file name label has no field")
        << TStart::kNoFile << "edInp" << Qt::Key_N << true << "edInp" << 0 << 0 << true << false;
    // On a button the letter works without Alt. The last row types the same key in an edit, where
    // it must add nothing and so leave the file closed.
    QTest::newRow("A on a button adds")
        << TStart::kNoFile << "btAdd" << Qt::Key_A << false << "btAdd" << 0 << 0 << true << true;
    QTest::newRow("I on a button selects as integer")
        << TStart::kNoFile << "btAdd" << Qt::Key_I << false << "rgType/1" << 1 << 2 << false
        << false;
    QTest::newRow("C on a radio item closes the file")
        << TStart::kFileOpen << "rgType/0" << Qt::Key_C << false << "rgType/0" << 0 << 0 << true
        << false;
    QTest::newRow("A in an edit is typed text") << TStart::kNoFile << "edWidth" << Qt::Key_A
                                                << false << "edWidth" << 0 << 0 << true << false;
  }
  void lettersReachTheFirstControlThatTakesThem() {
    QFETCH(TStart, start);
    QFETCH(QString, focus);
    QFETCH(Qt::Key, key);
    QFETCH(bool, alt);
    QFETCH(QString, focusAfter);
    QFETCH(int, type);
    QFETCH(int, alignment);
    QFETCH(bool, alignEnabled);
    QFETCH(bool, fileOpen);
    TTopForm& form = *harness_->form;
    // The file is opened before the type is chosen: the add then stores the initial text as a
    // string. With the integer type already chosen that text would be refused, and the error would
    // fail the check at the end of the test.
    if (start == TStart::kFileOpen || start == TStart::kIntegerChosenFileOpen) harness_->ClickAdd();
    if (start == TStart::kIntegerChosen || start == TStart::kIntegerChosenFileOpen)
      harness_->ChooseType(1);
    QVERIFY(harness_->FileOpen() ==
            (start == TStart::kFileOpen || start == TStart::kIntegerChosenFileOpen));
    FocusOn(focus);
    // A control that did not accept the focus would let the key go elsewhere, so the row stops
    // here instead of testing the wrong start.
    QCOMPARE(harness_->FocusName(), focus);
    // Created after the set-up, so it counts the clicks caused by the letter alone. The count must
    // be 0 in each row.
    QSignalSpy widthClicks(form.btWidth, &QPushButton::clicked);

    harness_->Key(key, alt ? Qt::AltModifier : Qt::NoModifier);

    QCOMPARE(harness_->FocusName(), focusAfter);
    QCOMPARE(form.rgType->ItemIndex(), type);
    QCOMPARE(form.rgAlign->ItemIndex(), alignment);
    QCOMPARE(form.rgAlign->isEnabled(), alignEnabled);
    QCOMPARE(harness_->FileOpen(), fileOpen);
    QCOMPARE(widthClicks.count(), 0);
    QCOMPARE(harness_->errors.texts, QStringList());
  }

  void letterInAnEditIsTyped() {
    FocusOn("edWidth");
    harness_->form->edWidth->setCursorPosition(0);
    harness_->Key(Qt::Key_A);
    QCOMPARE(harness_->form->edWidth->text(), QString("a9;9;9;5;"));
  }

  // Two presses give two identical records at the same row and column: the writer appends and does
  // not replace the earlier cell. The first press also creates the file.
  void altAAddsTheSameCellAgain() {
    FocusOn("edInp");
    harness_->AltKey(Qt::Key_A);
    harness_->AltKey(Qt::Key_A);
    harness_->ClickClose();
    namespace xls = window_test::xls;
    QCOMPARE(harness_->FileBytes(),
             xls::Header() + xls::StartCell() + xls::StartCell() + xls::Eof());
  }

 private:
  // Radio items are addressed by group and index: "rgType/" has 7 characters, so "rgType/2" leaves
  // "2" and focuses item 2. Other names are looked up as object names and must exist in the form,
  // as the result is used at once.
  void FocusOn(const QString& name) {
    TTopForm& form = *harness_->form;
    if (name.startsWith("rgType/"))
      form.rgType->Item(name.mid(7).toInt())->setFocus(Qt::OtherFocusReason);
    else
      form.findChild<QWidget*>(name)->setFocus(Qt::OtherFocusReason);
  }
};

WINDOW_TEST(AcceleratorTest)

#include "AcceleratorTest.moc"
