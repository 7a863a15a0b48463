#include <QAccessible>
#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QtTest>

#include "platform/qt/Accelerators.h"
#include "platform/qt/Controls.h"

namespace {

QImage Rendered(QWidget& widget) { return widget.grab().toImage(); }

QAccessibleInterface* Accessible(QWidget* widget) {
  return QAccessible::queryAccessibleInterface(widget);
}

// Counts the left clicks on a widget: press and release over it.
struct TClickCounter : QObject {
  explicit TClickCounter(QWidget* widget) : widget(widget) { widget->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress) pressed = true;
    if (event->type() == QEvent::MouseButtonRelease && pressed &&
        widget->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint()))
      ++clicks;
    return false;
  }
  QWidget* widget;
  bool pressed = false;
  int clicks = 0;
};

// A shown window holding an edit inside a container, and a label.
struct TFixture {
  QWidget window;
  QGroupBox* box = new QGroupBox(&window);
  QLineEdit* edit = new QLineEdit(box);
  platform::TLabel* label = new platform::TLabel(&window);
  platform::TSpinEdit* spin = new platform::TSpinEdit(&window);

  TFixture() {
    box->setGeometry(0, 0, 200, 60);
    edit->setGeometry(10, 20, 100, 22);
    label->setGeometry(0, 70, 100, 20);
    spin->setGeometry(0, 100, 60, 22);
    label->setText("&Row");
    window.resize(220, 140);
    window.show();
  }
};

}  // namespace

class LabelTest : public QObject {
  Q_OBJECT
 private slots:
  void acceleratorOf_data();
  void acceleratorOf();
  void paintsAcceleratorUnderlinedWithoutBuddy();
  void sizeHintLeavesOutTheAmpersand();
  void canFocus_data();
  void canFocus();
  void takeAccelerator_data();
  void takeAccelerator();
  void screenReaderNameTiesTheLabelToItsControl();
  void screenReaderPressClicksTheLabel_data();
  void screenReaderPressClicksTheLabel();
};

void LabelTest::acceleratorOf_data() {
  QTest::addColumn<QString>("caption");
  QTest::addColumn<QString>("accelerator");  // empty: none
  QTest::addColumn<QString>("shown");        // as it reads, also to a screen reader
  QTest::newRow("first letter") << "&Row"
                                << "R"
                                << "Row";
  QTest::newRow("inside") << "File &name (Click here to change)"
                          << "n"
                          << "File name (Click here to change)";
  QTest::newRow("none") << "Input"
                        << ""
                        << "Input";
  QTest::newRow("double ampersand is literal") << "a&&b"
                                               << ""
                                               << "a&b";
  QTest::newRow("after a literal ampersand") << "a&&&b"
                                             << "b"
                                             << "a&b";
  QTest::newRow("first of two") << "&a&b"
                                << "a"
                                << "ab";
  QTest::newRow("trailing ampersand") << "end&"
                                      << ""
                                      << "end&";
  QTest::newRow("empty") << ""
                         << ""
                         << "";
}

// Without a buddy Qt would read the "&" out; with one or without, a screen
// reader gets what the screen shows.
void LabelTest::acceleratorOf() {
  QFETCH(QString, caption);
  QFETCH(QString, accelerator);
  QFETCH(QString, shown);
  const QChar found = platform::AcceleratorOf(caption);
  QCOMPARE(found.isNull() ? QString() : QString(found), accelerator);
  QCOMPARE(platform::WithoutAccelerator(caption), shown);
  TFixture fixture;
  fixture.label->setText(caption);
  QCOMPARE(fixture.label->Accelerator(), found);
  QCOMPARE(Accessible(fixture.label)->text(QAccessible::Name), shown);
  QCOMPARE(Accessible(fixture.label)->role(), QAccessible::StaticText);
  fixture.label->setBuddy(fixture.edit);
  QCOMPARE(Accessible(fixture.label)->text(QAccessible::Name), shown);
}

// A plain QLabel shows "&" literally unless it has a buddy; TLabel always
// underlines the accelerator, exactly as a QLabel with a buddy does.
void LabelTest::paintsAcceleratorUnderlinedWithoutBuddy() {
  QWidget window;
  platform::TLabel ours(&window);
  QLabel withBuddy(&window);
  QLabel withoutBuddy(&window);
  QLineEdit buddy(&window);
  withBuddy.setBuddy(&buddy);
  for (QLabel* label : {static_cast<QLabel*>(&ours), &withBuddy, &withoutBuddy}) {
    label->setText("&Row");
    label->setGeometry(0, 0, 80, 20);
  }
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));

  QCOMPARE(Rendered(ours), Rendered(withBuddy));
  QVERIFY(Rendered(withBuddy) != Rendered(withoutBuddy));
}

void LabelTest::sizeHintLeavesOutTheAmpersand() {
  platform::TLabel ours;
  QLabel plain;
  ours.setText("Cols &width (in char, separated by semicolon)");
  plain.setText("Cols width (in char, separated by semicolon)");
  QCOMPARE(ours.sizeHint(), plain.sizeHint());
  ours.setText("a&&b");
  plain.setText("a&b");
  QCOMPARE(ours.sizeHint(), plain.sizeHint());
}

enum class TChange { kNone, kDisableControl, kDisableContainer, kHideControl, kHideContainer };

void LabelTest::canFocus_data() {
  QTest::addColumn<TChange>("change");
  QTest::addColumn<bool>("expected");
  QTest::newRow("visible and enabled") << TChange::kNone << true;
  QTest::newRow("control disabled") << TChange::kDisableControl << false;
  QTest::newRow("container disabled") << TChange::kDisableContainer << false;
  QTest::newRow("control hidden") << TChange::kHideControl << false;
  QTest::newRow("container hidden") << TChange::kHideContainer << false;
}

void LabelTest::canFocus() {
  QFETCH(TChange, change);
  QFETCH(bool, expected);
  TFixture fixture;
  switch (change) {
    case TChange::kNone: break;
    case TChange::kDisableControl: fixture.edit->setEnabled(false); break;
    case TChange::kDisableContainer: fixture.box->setEnabled(false); break;
    case TChange::kHideControl: fixture.edit->hide(); break;
    case TChange::kHideContainer: fixture.box->hide(); break;
  }
  QCOMPARE(platform::CanFocus(fixture.edit), expected);
  // Independent of the change: a label takes no focus, a spin edit takes it
  // through its edit, a window or nothing is no control.
  QVERIFY(!platform::CanFocus(fixture.label));
  QVERIFY(platform::CanFocus(fixture.spin));
  QVERIFY(!platform::CanFocus(&fixture.window));
  QVERIFY(!platform::CanFocus(nullptr));
}

void LabelTest::takeAccelerator_data() {
  QTest::addColumn<bool>("withBuddy");
  QTest::addColumn<bool>("labelEnabled");
  QTest::addColumn<TChange>("buddyChange");
  QTest::addColumn<bool>("taken");
  QTest::newRow("buddy can take the focus") << true << true << TChange::kNone << true;
  QTest::newRow("no focus control") << false << true << TChange::kNone << false;
  QTest::newRow("label disabled") << true << false << TChange::kNone << false;
  QTest::newRow("buddy disabled") << true << true << TChange::kDisableControl << false;
  QTest::newRow("buddy hidden") << true << true << TChange::kHideControl << false;
  QTest::newRow("buddy's container disabled")
      << true << true << TChange::kDisableContainer << false;
}

void LabelTest::takeAccelerator() {
  QFETCH(bool, withBuddy);
  QFETCH(bool, labelEnabled);
  QFETCH(TChange, buddyChange);
  QFETCH(bool, taken);
  TFixture fixture;
  QLineEdit other(&fixture.window);
  other.show();
  QApplication::setActiveWindow(&fixture.window);
  other.setFocus();
  if (withBuddy) fixture.label->setBuddy(fixture.edit);
  fixture.label->setEnabled(labelEnabled);
  if (buddyChange == TChange::kDisableControl) fixture.edit->setEnabled(false);
  if (buddyChange == TChange::kHideControl) fixture.edit->hide();
  if (buddyChange == TChange::kDisableContainer) fixture.box->setEnabled(false);

  QCOMPARE(fixture.label->TakeAccelerator(), taken);
  QCOMPARE(fixture.window.focusWidget(), taken ? static_cast<QWidget*>(fixture.edit) : &other);
}

void LabelTest::screenReaderNameTiesTheLabelToItsControl() {
  TFixture fixture;
  QLineEdit sibling(&fixture.window);  // Qt looks for an edit's labels among its siblings
  fixture.label->setBuddy(&sibling);
  QAccessibleInterface* label = Accessible(fixture.label);
  QAccessibleInterface* edit = Accessible(&sibling);
  const auto labelled = label->relations(QAccessible::Labelled);
  QCOMPARE(labelled.size(), 1);
  QCOMPARE(labelled[0].first, edit);
  const auto labels = edit->relations(QAccessible::Label);
  QCOMPARE(labels.size(), 1);
  QCOMPARE(labels[0].first, label);
  QCOMPARE(edit->text(QAccessible::Name), QString("Row"));
  // A name the program gives wins.
  fixture.label->setAccessibleName("Row number");
  QCOMPARE(label->text(QAccessible::Name), QString("Row number"));
}

void LabelTest::screenReaderPressClicksTheLabel_data() {
  QTest::addColumn<bool>("enabled");
  QTest::newRow("enabled") << true;
  QTest::newRow("disabled: no action, as the mouse") << false;
}

void LabelTest::screenReaderPressClicksTheLabel() {
  QFETCH(bool, enabled);
  TFixture fixture;
  TClickCounter counter(fixture.label);
  fixture.label->setEnabled(enabled);
  QAccessibleActionInterface* actions = Accessible(fixture.label)->actionInterface();
  QVERIFY(actions != nullptr);
  QCOMPARE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()), enabled);
  actions->doAction(QAccessibleActionInterface::pressAction());
  QCOMPARE(counter.clicks, 0);  // not within the screen reader's call
  QCoreApplication::sendPostedEvents();
  QCOMPARE(counter.clicks, enabled ? 1 : 0);
}

QTEST_MAIN(LabelTest)
#include "LabelTest.moc"
