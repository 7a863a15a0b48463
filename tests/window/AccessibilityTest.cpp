// What a screen reader finds in the window: every control named as it
// reads on the screen, the labels tied to their controls, and the labels'
// clicks offered as press actions.
#include <QAccessible>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <utility>
#include <vector>

#include "TestRegistry.h"
#include "WindowHarness.h"
#include "WindowTest.h"

namespace {

QAccessibleInterface* Accessible(QWidget* control) {
  return QAccessible::queryAccessibleInterface(control);
}

// Runs the press action a screen reader offers, and what it posts.
void Press(QWidget* control) {
  QAccessibleActionInterface* actions = Accessible(control)->actionInterface();
  QVERIFY(actions != nullptr);
  QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
  actions->doAction(QAccessibleActionInterface::pressAction());
  QCoreApplication::sendPostedEvents();
}

}  // namespace

class AccessibilityTest : public window_test::TWindowTest {
  Q_OBJECT

 private slots:
  // Names as the captions read, "&" left out; the edits and spin edits
  // named by their labels.
  void everyControlIsNamedAsItReads() {
    TTopForm& form = *harness_->form;
    const std::vector<std::pair<QWidget*, QString>> names = {
        {form.Label1, "File name (Click here to change)"},
        {form.Label2, harness_->DefaultFile()},
        {form.lbInput, "Input"},
        {form.Labsel2, "Row"},
        {form.Labsel3, "Col"},
        {form.lbWidth, "Cols width (in char, separated by semicolon)"},
        {form.btAdd, "Add to cell"},
        {form.btClose, "Close XLS file"},
        {form.btOpen, "Open Excel"},
        {form.btWidth, "Set cols width"},
        {form.edInp, "Input"},
        {form.edWidth, "Cols width (in char, separated by semicolon)"},
        {form.SpinRow, "Row"},
        {form.SpinCol, "Col"},
        {form.rgType->Item(0), "as string"},
        {form.rgType->Item(1), "as integer"},
        {form.rgType->Item(2), "as float"},
        {form.rgType->Item(3), "as date"},
        {form.rgAlign->Item(0), "Left Justify"},
        {form.rgAlign->Item(1), "Right Justify"},
        {form.rgAlign->Item(2), "Center"},
    };
    for (const auto& [control, name] : names)
      QCOMPARE(Accessible(control)->text(QAccessible::Name), name);

    // And no "&" anywhere, whatever a control is.
    for (QWidget* control : form.findChildren<QWidget*>()) {
      const QString name = Accessible(control)->text(QAccessible::Name);
      QVERIFY2(!name.contains('&'), qPrintable(control->objectName() + ": " + name));
    }
  }

  void focusingLabelsAreTiedToTheirControls() {
    TTopForm& form = *harness_->form;
    const std::vector<std::pair<TLabsel*, QWidget*>> labels = {{form.lbInput, form.edInp},
                                                               {form.Labsel2, form.SpinRow},
                                                               {form.Labsel3, form.SpinCol},
                                                               {form.lbWidth, form.edWidth}};
    for (const auto& [label, control] : labels) {
      const auto labelled = Accessible(label)->relations(QAccessible::Labelled);
      QCOMPARE(labelled.size(), 1);
      QCOMPARE(labelled[0].first, Accessible(control));
    }
  }

  // The file name's labels open the save dialog, as their click does.
  void pressOnTheFileNameOpensTheDialog() {
    TTopForm& form = *harness_->form;
    Press(form.Label1);
    QCOMPARE(harness_->dialog.shown.size(), std::size_t{1});
    Press(form.Label2);
    QCOMPARE(harness_->dialog.shown.size(), std::size_t{2});
    QCOMPARE(harness_->dialog.shown[0].FileName, harness_->DefaultFile());
  }

  void pressOnAFocusingLabelMovesTheFocus() {
    TTopForm& form = *harness_->form;
    const std::vector<std::pair<TLabsel*, QString>> labels = {{form.Labsel2, "SpinRow"},
                                                              {form.lbInput, "edInp"},
                                                              {form.lbWidth, "edWidth"},
                                                              {form.Labsel3, "SpinCol"}};
    for (const auto& [label, focus] : labels) {
      Press(label);
      QCOMPARE(harness_->FocusName(), focus);
    }
  }
};

WINDOW_TEST(AccessibilityTest)
#include "AccessibilityTest.moc"
