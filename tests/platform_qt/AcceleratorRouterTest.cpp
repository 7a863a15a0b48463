#include <algorithm>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QtTest>

#include "platform/qt/Accelerators.h"
#include "platform/qt/Controls.h"

using platform::TRadioGroup;

namespace {

// Counts the presses of one key that reach a widget past the
// application's filters.
class TKeyCounter : public QObject {
 public:
  TKeyCounter(QWidget* widget, int key) : key_(key) { widget->installEventFilter(this); }
  int presses = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == key_)
      ++presses;
    return false;
  }

 private:
  int key_;
};

// The main window's ambiguities, created in the window's order: labels
// "File &name" (no focus control), "&Row" (the spin edit) and "Cols
// &width"; buttons "&Add to cell" and "&Close XLS file"; the groups with
// "as &string" and "&Right Justify"/"&Center"; "&Set cols width".
struct TFixture {
  QWidget window;
  platform::TLabel* fileName = Label("File &name (Click here to change)");
  platform::TLabel* rowLabel = Label("&Row");
  platform::TLabel* widthLabel = Label("Cols &width (in char, separated by semicolon)");
  QLabel* plainLabel = new QLabel("&Plain", &window);
  QPushButton* btAdd = new QPushButton("&Add to cell", &window);
  QPushButton* btClose = new QPushButton("&Close XLS file", &window);
  QLineEdit* edInp = new QLineEdit("edInp", &window);
  TRadioGroup* rgType = new TRadioGroup(&window);
  TRadioGroup* rgAlign = new TRadioGroup(&window);
  platform::TSpinEdit* spinRow = new platform::TSpinEdit(&window);
  QPushButton* btWidth = new QPushButton("&Set cols width", &window);
  QLineEdit* edWidth = new QLineEdit("9;9;9;5;", &window);
  QLineEdit* edPlain = new QLineEdit(&window);
  platform::TAcceleratorRouter* router = nullptr;

  explicit TFixture(bool withRouter = true) {
    rgType->setItems({"as &string", "as &integer", "as &float", "as &date"});
    rgType->setItemIndex(1);
    rgAlign->setItems({"&Left Justify", "&Right Justify", "&Center"});
    rgAlign->setItemIndex(0);
    rowLabel->setBuddy(spinRow);
    widthLabel->setBuddy(edWidth);
    plainLabel->setBuddy(edPlain);
    btClose->setEnabled(false);
    PlaceInColumn();
    if (withRouter) router = new platform::TAcceleratorRouter(&window);
    window.show();
    QApplication::setActiveWindow(&window);
    edInp->setFocus();
  }

  platform::TLabel* Label(const QString& caption) {
    auto* label = new platform::TLabel(&window);
    label->setText(caption);
    return label;
  }

  void PlaceInColumn() {
    int top = 0;
    for (QWidget* child : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      const int height = qobject_cast<TRadioGroup*>(child) ? 98 : 24;
      child->setGeometry(0, top, 200, height);
      top += height + 2;
    }
    window.resize(220, top);
  }

  QWidget* Named(const QString& name) {
    if (name.isEmpty()) return nullptr;
    if (name == "edInp") return edInp;
    if (name == "edWidth") return edWidth;
    if (name == "edPlain") return edPlain;
    if (name == "spinRow") return spinRow->Edit();
    if (name == "btAdd") return btAdd;
    if (name == "btClose") return btClose;
    if (name.startsWith("rgType")) return rgType->Item(name.back().digitValue());
    if (name.startsWith("rgAlign")) return rgAlign->Item(name.back().digitValue());
    return nullptr;
  }

  void Press(int key, Qt::KeyboardModifiers modifiers) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), modifiers);
  }

  // True while a button is held down by Qt's own mnemonic, which clicks it
  // a moment later; the router clicks at once.
  bool ClickPending() const {
    const auto buttons = window.findChildren<QAbstractButton*>();
    return std::any_of(buttons.begin(), buttons.end(),
                       [](const QAbstractButton* button) { return button->isDown(); });
  }
};

// Click counts of the fixture's buttons and groups.
struct TClicks {
  QSignalSpy add, close, width, type, align;
  explicit TClicks(TFixture& f)
      : add(f.btAdd, &QPushButton::clicked),
        close(f.btClose, &QPushButton::clicked),
        width(f.btWidth, &QPushButton::clicked),
        type(f.rgType, &TRadioGroup::Click),
        align(f.rgAlign, &TRadioGroup::Click) {}
  QString Summary() const {
    return QString("add %1 close %2 width %3 type %4 align %5")
        .arg(add.count())
        .arg(close.count())
        .arg(width.count())
        .arg(type.count())
        .arg(align.count());
  }
};

const QString kNoClicks = "add 0 close 0 width 0 type 0 align 0";

}  // namespace

class AcceleratorRouterTest : public QObject {
  Q_OBJECT
 private slots:
  void qtMnemonicWouldFireWithoutTheRouter();
  void altLetter_data();
  void altLetter();
  void letterOnButtonOrRadioItem_data();
  void letterOnButtonOrRadioItem();
  void untakenLetterOnButtonGoesOn();
  void letterInEditIsText();
  void keysLeftAlone_data();
  void keysLeftAlone();
  void otherWindowsAreNotRouted();
};

// The fixture can see Qt's own mnemonic shortcut, so its absence below
// means something.
void AcceleratorRouterTest::qtMnemonicWouldFireWithoutTheRouter() {
  TFixture fixture(false);
  QVERIFY(QTest::qWaitForWindowActive(&fixture.window));
  TClicks clicks(fixture);
  fixture.Press(Qt::Key_A, Qt::AltModifier);
  QTRY_COMPARE(clicks.add.count(), 1);
}

void AcceleratorRouterTest::altLetter_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<bool>("closeEnabled");
  QTest::addColumn<bool>("alignEnabled");
  QTest::addColumn<QString>("focus");  // where the focus ends
  QTest::addColumn<QString>("clicks");
  QTest::addColumn<int>("typeIndex");
  QTest::addColumn<int>("alignIndex");
  const QString none = kNoClicks;
  QTest::newRow("A clicks, the focus stays") << int(Qt::Key_A) << false << true << "edInp"
                                             << "add 1 close 0 width 0 type 0 align 0" << 1 << 0;
  QTest::newRow("C: enabled Close comes before Center")
      << int(Qt::Key_C) << true << true << "edInp"
      << "add 0 close 1 width 0 type 0 align 0" << 1 << 0;
  QTest::newRow("C: Center while Close is disabled")
      << int(Qt::Key_C) << false << true << "rgAlign2"
      << "add 0 close 0 width 0 type 0 align 1" << 1 << 2;
  QTest::newRow("C: nothing while both are disabled")
      << int(Qt::Key_C) << false << false << "edInp" << none << 1 << 0;
  QTest::newRow("R: the label comes before Right Justify")
      << int(Qt::Key_R) << false << true << "spinRow" << none << 1 << 0;
  QTest::newRow("S: as string comes before Set cols width")
      << int(Qt::Key_S) << false << true << "rgType0"
      << "add 0 close 0 width 0 type 1 align 0" << 0 << 0;
  QTest::newRow("I: item focused and selected")
      << int(Qt::Key_I) << false << true << "rgType1" << none << 1 << 0;
  QTest::newRow("F: item focused and selected") << int(Qt::Key_F) << false << false << "rgType2"
                                                << "add 0 close 0 width 0 type 1 align 0" << 2 << 0;
  QTest::newRow("N: label without focus control takes nothing")
      << int(Qt::Key_N) << false << true << "edInp" << none << 1 << 0;
  QTest::newRow("W: label moves the focus")
      << int(Qt::Key_W) << false << true << "edWidth" << none << 1 << 0;
  QTest::newRow("P: plain label with a buddy")
      << int(Qt::Key_P) << false << true << "edPlain" << none << 1 << 0;
  QTest::newRow("L: selected item just focused")
      << int(Qt::Key_L) << false << true << "rgAlign0" << none << 1 << 0;
  QTest::newRow("Z: nobody takes it")
      << int(Qt::Key_Z) << false << true << "edInp" << none << 1 << 0;
}

// Alt+letter: one control takes it, Qt's shortcut adds nothing later, and
// the edit that had the focus gets no text.
void AcceleratorRouterTest::altLetter() {
  QFETCH(int, key);
  QFETCH(bool, closeEnabled);
  QFETCH(bool, alignEnabled);
  QFETCH(QString, focus);
  QFETCH(QString, clicks);
  QFETCH(int, typeIndex);
  QFETCH(int, alignIndex);
  TFixture fixture;
  QVERIFY(QTest::qWaitForWindowActive(&fixture.window));
  fixture.btClose->setEnabled(closeEnabled);
  fixture.rgAlign->setEnabled(alignEnabled);
  TClicks spies(fixture);

  fixture.Press(key, Qt::AltModifier);
  QTRY_VERIFY(!fixture.ClickPending());

  QCOMPARE(spies.Summary(), clicks);
  QCOMPARE(QApplication::focusWidget(), fixture.Named(focus));
  QCOMPARE(fixture.rgType->ItemIndex(), typeIndex);
  QCOMPARE(fixture.rgAlign->ItemIndex(), alignIndex);
  QCOMPARE(fixture.edInp->text(), QString("edInp"));
}

void AcceleratorRouterTest::letterOnButtonOrRadioItem_data() {
  QTest::addColumn<QString>("start");
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("modifiers");
  QTest::addColumn<QString>("focus");
  QTest::addColumn<QString>("clicks");
  QTest::addColumn<int>("typeIndex");
  const int none = Qt::NoModifier;
  QTest::newRow("A on Add clicks it") << "btAdd" << int(Qt::Key_A) << none << "btAdd"
                                      << "add 1 close 0 width 0 type 0 align 0" << 1;
  QTest::newRow("Shift+A on Add clicks it")
      << "btAdd" << int(Qt::Key_A) << int(Qt::ShiftModifier) << "btAdd"
      << "add 1 close 0 width 0 type 0 align 0" << 1;
  QTest::newRow("D on Add selects as date") << "btAdd" << int(Qt::Key_D) << none << "rgType3"
                                            << "add 0 close 0 width 0 type 1 align 0" << 3;
  QTest::newRow("A on a radio item clicks Add") << "rgType1" << int(Qt::Key_A) << none << "rgType1"
                                                << "add 1 close 0 width 0 type 0 align 0" << 1;
  QTest::newRow("R on a radio item moves to the row")
      << "rgAlign0" << int(Qt::Key_R) << none << "spinRow" << kNoClicks << 1;
}

void AcceleratorRouterTest::letterOnButtonOrRadioItem() {
  QFETCH(QString, start);
  QFETCH(int, key);
  QFETCH(int, modifiers);
  QFETCH(QString, focus);
  QFETCH(QString, clicks);
  QFETCH(int, typeIndex);
  TFixture fixture;
  QVERIFY(QTest::qWaitForWindowActive(&fixture.window));
  fixture.Named(start)->setFocus();
  TClicks spies(fixture);

  fixture.Press(key, Qt::KeyboardModifiers(modifiers));
  QTRY_VERIFY(!fixture.ClickPending());

  QCOMPARE(spies.Summary(), clicks);
  QCOMPARE(QApplication::focusWidget(), fixture.Named(focus));
  QCOMPARE(fixture.rgType->ItemIndex(), typeIndex);
}

void AcceleratorRouterTest::untakenLetterOnButtonGoesOn() {
  TFixture fixture;
  fixture.btAdd->setFocus();
  TKeyCounter reached(fixture.btAdd, Qt::Key_Z);
  TClicks spies(fixture);
  fixture.Press(Qt::Key_Z, Qt::NoModifier);
  QCOMPARE(reached.presses, 1);
  TKeyCounter reachedA(fixture.btAdd, Qt::Key_A);
  fixture.Press(Qt::Key_A, Qt::NoModifier);
  QCOMPARE(reachedA.presses, 0);  // taken: the button never sees it
  QCOMPARE(spies.add.count(), 1);
}

void AcceleratorRouterTest::letterInEditIsText() {
  TFixture fixture;
  TClicks spies(fixture);
  fixture.edInp->end(false);
  fixture.Press(Qt::Key_A, Qt::NoModifier);
  QCOMPARE(fixture.edInp->text(), QString("edInpa"));
  QSignalSpy beeped(fixture.spinRow, &platform::TSpinEdit::Beeped);
  fixture.spinRow->setFocus();
  fixture.Press(Qt::Key_C, Qt::NoModifier);
  QCOMPARE(beeped.count(), 1);  // refused by the spin edit, not routed
  QCOMPARE(spies.Summary(), kNoClicks);
  QCOMPARE(QApplication::focusWidget(), fixture.spinRow->Edit());
}

// Alt+Space belongs to the window manager, Ctrl+letter to the control.
void AcceleratorRouterTest::keysLeftAlone_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("modifiers");
  QTest::newRow("Alt+Space") << int(Qt::Key_Space) << int(Qt::AltModifier);
  QTest::newRow("Ctrl+A") << int(Qt::Key_A) << int(Qt::ControlModifier);
  QTest::newRow("Ctrl+Alt+A") << int(Qt::Key_A) << int(Qt::ControlModifier | Qt::AltModifier);
}

void AcceleratorRouterTest::keysLeftAlone() {
  QFETCH(int, key);
  QFETCH(int, modifiers);
  TFixture fixture;
  TKeyCounter reached(fixture.edInp, key);
  TClicks spies(fixture);
  fixture.Press(key, Qt::KeyboardModifiers(modifiers));
  QCOMPARE(reached.presses, 1);
  QCOMPARE(spies.Summary(), kNoClicks);
}

void AcceleratorRouterTest::otherWindowsAreNotRouted() {
  TFixture fixture;
  TClicks spies(fixture);
  QWidget other;
  auto* edit = new QLineEdit(&other);
  other.show();
  QApplication::setActiveWindow(&other);
  edit->setFocus();
  TKeyCounter reached(edit, Qt::Key_A);
  QTest::keyClick(edit, Qt::Key_A, Qt::AltModifier);
  QCOMPARE(reached.presses, 1);
  QCOMPARE(spies.Summary(), kNoClicks);
  QVERIFY(fixture.router->Offer('a'));  // offered directly, it is taken
  QCOMPARE(spies.add.count(), 1);
}

QTEST_MAIN(AcceleratorRouterTest)
#include "AcceleratorRouterTest.moc"
