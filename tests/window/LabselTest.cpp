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
#include "platform/qt/Accelerators.h"

namespace {

enum class TTarget { kEnabled, kDisabled, kHidden, kInDisabledBox, kInHiddenBox, kNone };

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
      case TTarget::kEnabled: break;
      case TTarget::kDisabled: Edit->setEnabled(false); break;
      case TTarget::kHidden: Edit->hide(); break;
      case TTarget::kInDisabledBox: Box->setEnabled(false); break;
      case TTarget::kInHiddenBox: Box->hide(); break;
      case TTarget::kNone: Label->setBuddy(nullptr); break;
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
    host_ = std::make_unique<TLabelHost>();
    QVERIFY(host_->Show());
  }
  void cleanup() { host_.reset(); }

  void clickMovesFocusOnlyToAControlThatCanTakeIt_data() {
    QTest::addColumn<TTarget>("target");
    QTest::addColumn<bool>("focusMoves");
    QTest::newRow("enabled") << TTarget::kEnabled << true;
    QTest::newRow("disabled") << TTarget::kDisabled << false;
    QTest::newRow("hidden") << TTarget::kHidden << false;
    QTest::newRow("inside a disabled box") << TTarget::kInDisabledBox << false;
    QTest::newRow("inside a hidden box") << TTarget::kInHiddenBox << false;
    QTest::newRow("no focus control") << TTarget::kNone << false;
  }
  void clickMovesFocusOnlyToAControlThatCanTakeIt() {
    QFETCH(TTarget, target);
    QFETCH(bool, focusMoves);
    host_->Prepare(target);
    QTest::mouseClick(host_->Label, Qt::LeftButton);
    QCOMPARE(host_->Edit->hasFocus(), focusMoves);
    QCOMPARE(host_->Button->hasFocus(), !focusMoves);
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
    TLabsel* label = host_->Label;
    const QPoint inside(2, 2);
    const QPoint release = releasedOutside ? QPoint(2, label->height() + 30) : inside;
    QTest::mousePress(label, button, {}, inside);
    QTest::mouseRelease(label, button, {}, release);
    QVERIFY(host_->Button->hasFocus());
  }

  void formHandlerReplacesTheFocusMove() {
    std::vector<QObject*> senders;
    host_->Label->SetOnClick([&](QObject* sender) { senders.push_back(sender); });
    QTest::mouseClick(host_->Label, Qt::LeftButton);
    QCOMPARE(senders, std::vector<QObject*>{host_->Label});
    QVERIFY(host_->Button->hasFocus());
  }

  void acceleratorStillMovesFocusWithAFormHandler() {
    host_->Label->SetOnClick([](QObject*) {});
    QTest::keyClick(host_->Button, Qt::Key_N, Qt::AltModifier);
    QVERIFY(host_->Edit->hasFocus());
  }

  void emptyHandlerMakesClicksDoNothing() {
    host_->Label->SetOnClick(nullptr);
    QTest::mouseClick(host_->Label, Qt::LeftButton);
    QVERIFY(host_->Button->hasFocus());
  }

 private:
  std::unique_ptr<TLabelHost> host_;
};

WINDOW_TEST(LabselTest)

#include "LabselTest.moc"
