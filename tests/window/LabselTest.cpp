// The focusing label: a click moves the focus to its focus control when
// that control can take it; a form's own click handler replaces that.
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <memory>
#include <vector>

#include "TestRegistry.h"
#include "controls/Labsel.h"
#include "platform/Accelerators.h"

namespace {

enum class TTarget { Enabled, Disabled, Hidden, InDisabledBox, InHiddenBox, None };

// A window with the label, a box holding its focus control, and a button
// that has the focus at first.
struct TLabelHost {
  TLabelHost() {
    auto* layout = new QVBoxLayout(&Window);
    Label = new TLabsel(&Window);
    Label->setText("&Name");
    Box = new QWidget(&Window);
    Edit = new QLineEdit("text", Box);
    new QVBoxLayout(Box);
    Box->layout()->addWidget(Edit);
    Button = new QPushButton("Other", &Window);
    layout->addWidget(Label);
    layout->addWidget(Box);
    layout->addWidget(Button);
    Label->setBuddy(Edit);
    new platform::TAcceleratorRouter(&Window);
  }

  bool Show() {
    Window.show();
    Window.activateWindow();
    if (!QTest::qWaitForWindowActive(&Window)) return false;
    Button->setFocus();
    return Button->hasFocus();
  }

  void Prepare(TTarget target) {
    switch (target) {
      case TTarget::Enabled: break;
      case TTarget::Disabled: Edit->setEnabled(false); break;
      case TTarget::Hidden: Edit->hide(); break;
      case TTarget::InDisabledBox: Box->setEnabled(false); break;
      case TTarget::InHiddenBox: Box->hide(); break;
      case TTarget::None: Label->setBuddy(nullptr); break;
    }
  }

  QWidget Window;
  TLabsel* Label;
  QWidget* Box;
  QLineEdit* Edit;
  QPushButton* Button;
};

}  // namespace

Q_DECLARE_METATYPE(TTarget)

class LabselTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    FHost = std::make_unique<TLabelHost>();
    QVERIFY(FHost->Show());
  }
  void cleanup() { FHost.reset(); }

  void clickMovesFocusOnlyToAControlThatCanTakeIt_data() {
    QTest::addColumn<TTarget>("target");
    QTest::addColumn<bool>("focusMoves");
    QTest::newRow("enabled") << TTarget::Enabled << true;
    QTest::newRow("disabled") << TTarget::Disabled << false;
    QTest::newRow("hidden") << TTarget::Hidden << false;
    QTest::newRow("inside a disabled box") << TTarget::InDisabledBox << false;
    QTest::newRow("inside a hidden box") << TTarget::InHiddenBox << false;
    QTest::newRow("no focus control") << TTarget::None << false;
  }
  void clickMovesFocusOnlyToAControlThatCanTakeIt() {
    QFETCH(TTarget, target);
    QFETCH(bool, focusMoves);
    FHost->Prepare(target);
    QTest::mouseClick(FHost->Label, Qt::LeftButton);
    QCOMPARE(FHost->Edit->hasFocus(), focusMoves);
    QCOMPARE(FHost->Button->hasFocus(), !focusMoves);
  }

  // Only the left button pressed and released over the label clicks.
  void otherMouseActionsDoNotClick_data() {
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<bool>("releasedOutside");
    QTest::newRow("right button") << Qt::RightButton << false;
    QTest::newRow("released outside") << Qt::LeftButton << true;
  }
  void otherMouseActionsDoNotClick() {
    QFETCH(Qt::MouseButton, button);
    QFETCH(bool, releasedOutside);
    TLabsel* label = FHost->Label;
    const QPoint inside(2, 2);
    const QPoint release =
        releasedOutside ? QPoint(2, label->height() + 30) : inside;
    QTest::mousePress(label, button, {}, inside);
    QTest::mouseRelease(label, button, {}, release);
    QVERIFY(FHost->Button->hasFocus());
  }

  void formHandlerReplacesTheFocusMove() {
    std::vector<QObject*> senders;
    FHost->Label->SetOnClick([&](QObject* sender) { senders.push_back(sender); });
    QTest::mouseClick(FHost->Label, Qt::LeftButton);
    QCOMPARE(senders, std::vector<QObject*>{FHost->Label});
    QVERIFY(FHost->Button->hasFocus());
  }

  void acceleratorStillMovesFocusWithAFormHandler() {
    FHost->Label->SetOnClick([](QObject*) {});
    QTest::keyClick(FHost->Button, Qt::Key_N, Qt::AltModifier);
    QVERIFY(FHost->Edit->hasFocus());
  }

  void emptyHandlerMakesClicksDoNothing() {
    FHost->Label->SetOnClick(nullptr);
    QTest::mouseClick(FHost->Label, Qt::LeftButton);
    QVERIFY(FHost->Button->hasFocus());
  }

 private:
  std::unique_ptr<TLabelHost> FHost;
};

WINDOW_TEST(LabselTest)

#include "LabselTest.moc"
