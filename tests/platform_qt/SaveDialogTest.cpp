/*
 * Drives a save dialog the way a user would, from inside the event loop that Execute runs. Execute
 * blocks until the dialog closes, so a test queues its actions with WhenModal first, then calls
 * Execute, and compares the results after it returns. The queued code finds the name edit and the
 * filter box inside the QFileDialog, changes them, and accepts or rejects. TFixture presets the
 * dialog to Demo.XLS in a temporary folder; one test instead installs a runner function that
 * answers for the dialog.
 */
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "platform/qt/SaveDialog.h"

using platform::TSaveDialog;

namespace {

// Captions and patterns alternate, split by bars. FilterIndex counts the pairs from 1, so 1 is the
// Excel filter and 2 is "All files".
const QString kFilter = "Excel files (*.XLS)|*.XLS|All files  (*.*)|*.*";

// Runs `action` on the modal widget of type T once it is up (polling, as
// the dialog appears only inside Execute's own event loop).
template <class T>
void WhenModal(std::function<void(T*)> action, int triesLeft = 200) {
  // With the default of 200 further tries at 10 ms each, polling lasts about two seconds and then
  // stops without running the action. The lambda keeps its own copy of `action`, but whatever that
  // captured by reference must live until Execute returns.
  QTimer::singleShot(10, [action, triesLeft] {
    // The cast gives null while a modal widget of another type is on top, so a wait for a
    // QMessageBox goes on polling past the QFileDialog that is still open.
    if (auto* widget = qobject_cast<T*>(QApplication::activeModalWidget()))
      action(widget);
    else if (triesLeft > 0)
      WhenModal<T>(action, triesLeft - 1);
  });
}

// Relies on the object name Qt gives this child in its own widget-based file dialog, as
// FilterBox() does; findChild() returns null where no such child exists.
QLineEdit* NameEdit(QFileDialog* dialog) { return dialog->findChild<QLineEdit*>("fileNameEdit"); }

// As the dialog's Save button does.
void Accept(QFileDialog* dialog) { static_cast<QDialog*>(dialog)->accept(); }

QComboBox* FilterBox(QFileDialog* dialog) { return dialog->findChild<QComboBox*>("fileTypeCombo"); }

// Answers the message box that `dialog` raises on accepting.
void AcceptAnswering(QFileDialog* dialog, QMessageBox::StandardButton answer, QString* boxText) {
  // Queued before Accept(), which does not return until the message box it raises is closed. By
  // the time this function returns, `boxText` is therefore filled.
  WhenModal<QMessageBox>([answer, boxText](QMessageBox* box) {
    *boxText = box->text();
    // button() returns null if the box has no such button; clicking the first one instead still
    // closes the box, so the test does not hang.
    box->button(answer) ? box->button(answer)->click() : box->buttons().first()->click();
  });
  Accept(dialog);
}

struct TFixture {
  // Deleted with its contents when the fixture goes, so a test begins with no Demo.XLS on disk
  // unless it creates one.
  QTemporaryDir folder;
  TSaveDialog dialog;
  TFixture() {
    dialog.DefaultExt = "XLS";
    dialog.Filter = kFilter;
    dialog.FileName = Path("Demo.XLS");
  }
  // With the system's separators, as the dialog answers.
  QString Path(const QString& name) const {
    return QDir::toNativeSeparators(folder.filePath(name));
  }
};

}  // namespace

class SaveDialogTest : public QObject {
  Q_OBJECT
 private slots:
  void runnerReplacesTheDialog();
  void opensWithTheWindowsSettingsAndCancelChangesNothing();
  void typedNameGetsTheDefaultExtension_data();
  void typedNameGetsTheDefaultExtension();
  void choosingAllFilesKeepsTheTypedExtension();
  void missingFolderIsRefused();
  void replacingAFileIsConfirmed();
};

void SaveDialogTest::runnerReplacesTheDialog() {
  TSaveDialog dialog;
  dialog.FileName = "/old/Demo.XLS";
  const TSaveDialog::TRunner previous = TSaveDialog::SetRunner([](TSaveDialog& shown) {
    shown.FileName = "/new/Other.XLS";
    shown.FilterIndex = 2;
    return true;
  });
  QVERIFY(dialog.Execute(nullptr));
  QCOMPARE(dialog.FileName, QString("/new/Other.XLS"));
  QCOMPARE(dialog.FilterIndex, 2);
  // The runner belongs to the class and not to one dialog, so the earlier one is put back for the
  // tests that follow.
  TSaveDialog::SetRunner(previous);
}

void SaveDialogTest::opensWithTheWindowsSettingsAndCancelChangesNothing() {
  TFixture fixture;
  fixture.dialog.FilterIndex = 2;
  QStringList filters;
  int filterShown = -1;
  QString directory, name, suffix;
  bool save = false, sizeGrip = false, confirms = false;
  // Only collects values. A failing QCOMPARE in here would return from the lambda before reject(),
  // and Execute would go on waiting.
  WhenModal<QFileDialog>([&](QFileDialog* shown) {
    QComboBox* box = FilterBox(shown);
    for (int i = 0; i < box->count(); ++i) filters << box->itemText(i);
    filterShown = box->currentIndex();
    directory = shown->directory().absolutePath();
    name = NameEdit(shown)->text();
    suffix = shown->defaultSuffix();
    save = shown->acceptMode() == QFileDialog::AcceptSave;
    sizeGrip = shown->isSizeGripEnabled();
    confirms = !shown->testOption(QFileDialog::DontConfirmOverwrite);
    shown->reject();
  });
  QVERIFY(!fixture.dialog.Execute(nullptr));

  QCOMPARE(filters, QStringList({"Excel files (*.XLS)", "All files  (*.*)"}));
  // FilterIndex counts from 1 and the combo box from 0, so 2 shows as 1.
  QCOMPARE(filterShown, 1);
  QCOMPARE(directory, QDir(fixture.folder.path()).absolutePath());
  QCOMPARE(name, QString("Demo.XLS"));
  QCOMPARE(suffix, QString("XLS"));
  QVERIFY(save);
  QVERIFY(sizeGrip);
  QVERIFY(confirms);
  QCOMPARE(fixture.dialog.FileName, fixture.Path("Demo.XLS"));
  QCOMPARE(fixture.dialog.FilterIndex, 2);
}

void SaveDialogTest::typedNameGetsTheDefaultExtension_data() {
  QTest::addColumn<int>("filterIndex");
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("chosen");
  QTest::newRow("Excel files") << 1 << "Out"
                               << "Out.XLS";
  QTest::newRow("All files") << 2 << "Out"
                             << "Out.XLS";
  // The default extension fills in only where the typed name has none: "Out" becomes "Out.XLS",
  // while "Out.txt" and "Out.xls" stay as typed.
  QTest::newRow("own extension kept") << 2 << "Out.txt"
                                      << "Out.txt";
  QTest::newRow("lower-case extension kept") << 1 << "Out.xls"
                                             << "Out.xls";
}

void SaveDialogTest::typedNameGetsTheDefaultExtension() {
  QFETCH(int, filterIndex);
  QFETCH(QString, typed);
  QFETCH(QString, chosen);
  TFixture fixture;
  fixture.dialog.FilterIndex = filterIndex;
  WhenModal<QFileDialog>([&](QFileDialog* shown) {
    NameEdit(shown)->setText(typed);
    Accept(shown);
  });
  QVERIFY(fixture.dialog.Execute(nullptr));
  QCOMPARE(fixture.dialog.FileName, fixture.Path(chosen));
  QCOMPARE(fixture.dialog.FilterIndex, filterIndex);
}

// Qt's own dialog would turn "Demo.XLS" into "Demo.*" here.
void SaveDialogTest::choosingAllFilesKeepsTheTypedExtension() {
  TFixture fixture;
  QString nameAfterChoice;
  WhenModal<QFileDialog>([&](QFileDialog* shown) {
    QComboBox* box = FilterBox(shown);
    // A key press makes the combo box emit activated(), as a user's choice does; setCurrentIndex()
    // would not.
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Down);  // the user picks "All files"
    // Read before accepting, so that it shows what the filter change alone did to the name.
    nameAfterChoice = NameEdit(shown)->text();
    Accept(shown);
  });
  QVERIFY(fixture.dialog.Execute(nullptr));
  QCOMPARE(nameAfterChoice, QString("Demo.XLS"));
  QCOMPARE(fixture.dialog.FileName, fixture.Path("Demo.XLS"));
  QCOMPARE(fixture.dialog.FilterIndex, 2);
}

void SaveDialogTest::missingFolderIsRefused() {
  TFixture fixture;
  QString warning;
  bool stillOpen = false;
  WhenModal<QFileDialog>([&](QFileDialog* shown) {
    // This subfolder is never created, so accepting must raise a warning that names it and leave
    // the dialog open; reject() then ends Execute.
    NameEdit(shown)->setText(fixture.Path("missing/Out.XLS"));
    AcceptAnswering(shown, QMessageBox::Ok, &warning);
    stillOpen = shown->isVisible();
    shown->reject();
  });
  QVERIFY(!fixture.dialog.Execute(nullptr));
  QVERIFY(stillOpen);
  QVERIFY2(warning.contains("missing"), qPrintable(warning));
  QCOMPARE(fixture.dialog.FileName, fixture.Path("Demo.XLS"));
}

void SaveDialogTest::replacingAFileIsConfirmed() {
  TFixture fixture;
  // An empty file is enough to bring up the question, as the fixture already proposes this very
  // name.
  QFile existing(fixture.Path("Demo.XLS"));
  QVERIFY(existing.open(QIODevice::WriteOnly));
  existing.close();
  QString firstQuestion, secondQuestion;
  bool openAfterNo = false;
  WhenModal<QFileDialog>([&](QFileDialog* shown) {
    AcceptAnswering(shown, QMessageBox::No, &firstQuestion);
    openAfterNo = shown->isVisible();
    AcceptAnswering(shown, QMessageBox::Yes, &secondQuestion);
  });
  QVERIFY(fixture.dialog.Execute(nullptr));
  QVERIFY(openAfterNo);
  QVERIFY(!firstQuestion.isEmpty());
  // The same question a second time shows that answering No did not count as consent for the next
  // attempt.
  QCOMPARE(secondQuestion, firstQuestion);
  QCOMPARE(fixture.dialog.FileName, fixture.Path("Demo.XLS"));
}

QTEST_MAIN(SaveDialogTest)
#include "SaveDialogTest.moc"
