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
    auto* layout = new QVBoxLayout(&window);
    label = new TLabsel(&window);
    label->setText("&Name");
    box = new QWidget(&window);
    edit = new QLineEdit("text", box);
    new QVBoxLayout(box);
    box->layout()->addWidget(edit);
    button = new QPushButton("Other", &window);
    layout->addWidget(label);
    layout->addWidget(box);
    layout->addWidget(button);
    label->setBuddy(edit);
    new platform::TAcceleratorRouter(&window);
  }

  bool Show() {
    window.show();
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window)) return false;
    button->setFocus();
    return button->hasFocus();
  }

  void Prepare(TTarget target) {
    switch (target) {
      case TTarget::kEnabled: break;
      case TTarget::kDisabled: edit->setEnabled(false); break;
      case TTarget::kHidden: edit->hide(); break;
      case TTarget::kInDisabledBox: box->setEnabled(false); break;
      case TTarget::kInHiddenBox: box->hide(); break;
      case TTarget::kNone: label->setBuddy(nullptr); break;
    }
  }

  QWidget window;
  TLabsel* label;
  QWidget* box;
  QLineEdit* edit;
  QPushButton* button;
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
    QTest::mouseClick(host_->label, Qt::LeftButton);
    QCOMPARE(host_->edit->hasFocus(), focusMoves);
    QCOMPARE(host_->button->hasFocus(), !focusMoves);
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
    TLabsel* label = host_->label;
    const QPoint inside(2, 2);
    const QPoint release = releasedOutside ? QPoint(2, label->height() + 30) : inside;
    QTest::mousePress(label, button, {}, inside);
    QTest::mouseRelease(label, button, {}, release);
    QVERIFY(host_->button->hasFocus());
  }

  void formHandlerReplacesTheFocusMove() {
    std::vector<QObject*> senders;
    host_->label->SetOnClick([&](QObject* sender) { senders.push_back(sender); });
    QTest::mouseClick(host_->label, Qt::LeftButton);
    QCOMPARE(senders, std::vector<QObject*>{host_->label});
    QVERIFY(host_->button->hasFocus());
  }

  void acceleratorStillMovesFocusWithAFormHandler() {
    host_->label->SetOnClick([](QObject*) {});
    QTest::keyClick(host_->button, Qt::Key_N, Qt::AltModifier);
    QVERIFY(host_->edit->hasFocus());
  }

  void emptyHandlerMakesClicksDoNothing() {
    host_->label->SetOnClick(nullptr);
    QTest::mouseClick(host_->label, Qt::LeftButton);
    QVERIFY(host_->button->hasFocus());
  }

 private:
  std::unique_ptr<TLabelHost> host_;
};

WINDOW_TEST(LabselTest)

#include "LabselTest.moc"
