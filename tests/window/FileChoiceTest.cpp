// Choosing the output file by clicking the file name: OK closes an open
// file and shows the new name, which the next "&Add to cell" creates;
// Cancel changes nothing.
#include <QDir>
#include <QTest>
#include <cstdint>
#include <memory>

#include "TestRegistry.h"
#include "WindowHarness.h"
#include "WindowTest.h"

namespace xls = window_test::xls;

namespace window_test {

// Files of this process cannot grow past `bytes` while the returned holder
// lives; null where the system has no such limit
// (FileChoiceTest_posix.cpp, FileChoiceTest_win.cpp).
std::shared_ptr<void> LimitFileSize(std::uint64_t bytes);

}  // namespace window_test

class FileChoiceTest : public window_test::TWindowTest {
  Q_OBJECT

 private slots:
  // Both labels open the dialog, on the current name with the window's
  // settings; neither the accelerator N nor another button does.
  void fileNameLabelsOpenTheDialog() {
    TTopForm& form = *harness_->form;
    harness_->ClickLabel(form.Label1);
    harness_->ClickLabel(form.Label2);
    QTest::mouseClick(form.Label2, Qt::RightButton);
    harness_->AltKey(Qt::Key_N);
    QCOMPARE(harness_->dialog.shown.size(), std::size_t{2});
    for (const auto& shown : harness_->dialog.shown) {
      QCOMPARE(shown.FileName, harness_->DefaultFile());
      QCOMPARE(shown.DefaultExt, QString("XLS"));
      QCOMPARE(shown.Filter, QString("Excel files (*.XLS)|*.XLS|All files  (*.*)|*.*"));
    }
  }

  void choiceTakesEffect_data() {
    QTest::addColumn<bool>("fileOpen");
    QTest::addColumn<bool>("ok");
    QTest::newRow("OK, no file open") << false << true;
    QTest::newRow("OK, file open") << true << true;
    QTest::newRow("Cancel, no file open") << false << false;
    QTest::newRow("Cancel, file open") << true << false;
  }
  void choiceTakesEffect() {
    QFETCH(bool, fileOpen);
    QFETCH(bool, ok);
    TTopForm& form = *harness_->form;
    const QString chosen = harness_->folder.filePath("Chosen.XLS");
    if (fileOpen) harness_->ClickAdd();
    if (ok)
      harness_->dialog.AnswerOk(chosen);
    else
      harness_->dialog.AnswerCancel();

    harness_->ClickLabel(form.Label1);

    // Shown with the system's separators, whatever the dialog gave.
    const QString shown = ok ? QDir::toNativeSeparators(chosen) : harness_->DefaultFile();
    QCOMPARE(form.Label2->text(), shown);
    QCOMPARE(form.SaveDialog.FileName, shown);
    QCOMPARE(form.Label2->size(), form.Label2->sizeHint());
    QCOMPARE(harness_->FileOpen(), fileOpen && !ok);
    QCOMPARE(form.btWidth->isEnabled(), fileOpen && !ok);
    QCOMPARE(form.btOpen->isEnabled(), fileOpen && !ok);
    // The old file was completed by OK, left open by Cancel.
    const QByteArray oldFile = harness_->FileBytes();
    if (fileOpen)
      QCOMPARE(oldFile, xls::Header() + xls::StartCell() + (ok ? xls::Eof() : QByteArray()));
    else
      QVERIFY(!QFile::exists(harness_->DefaultFile()));
    QVERIFY(!QFile::exists(chosen));

    // The next cell goes to the file shown.
    harness_->form->edInp->setText("next");
    harness_->ClickAdd();
    const QByteArray next = xls::Label(1, 1, xls::kLeft, "next");
    if (ok)
      QCOMPARE(harness_->FileBytes(chosen), xls::Header() + next);
    else if (fileOpen)
      QCOMPARE(harness_->FileBytes(), xls::Header() + xls::StartCell() + next);
    else
      QCOMPARE(harness_->FileBytes(), xls::Header() + next);
    QCOMPARE(harness_->errors.texts, QStringList());
  }

  // Choosing the open file again completes it, and the next add starts
  // it anew.
  void choosingTheOpenFileStartsItAnew() {
    harness_->ClickAdd();
    harness_->dialog.AnswerOk(harness_->DefaultFile());
    harness_->ClickLabel(harness_->form->Label2);
    QCOMPARE(harness_->FileBytes(), xls::Header() + xls::StartCell() + xls::Eof());
    harness_->form->edInp->setText("anew");
    harness_->ClickAdd();
    QCOMPARE(harness_->FileBytes(), xls::Header() + xls::Label(1, 1, xls::kLeft, "anew"));
  }

  // A file that cannot be completed (the disk is full) stays the output
  // file: still open, still shown, and the dialog keeps its name.
  void failedCloseKeepsTheOpenFile() {
    harness_->ClickAdd();  // header and the "edInp" cell: 112 bytes
    const QString chosen = harness_->folder.filePath("other.xls");
    harness_->dialog.AnswerOk(chosen);
    {
      const auto limit = window_test::LimitFileSize(112);  // the end record no longer fits
      if (!limit) QSKIP("a full disk is simulated by a POSIX file size limit");
      harness_->ClickLabel(harness_->form->Label2);
    }
    QCOMPARE(harness_->errors.texts.size(), 1);
    QVERIFY(harness_->errors.texts[0].startsWith("Cannot write file "));
    QVERIFY(harness_->FileOpen());
    QCOMPARE(harness_->form->Label2->text(), harness_->DefaultFile());
    QCOMPARE(harness_->form->SaveDialog.FileName, harness_->DefaultFile());
    QTest::mouseClick(harness_->form->btClose, Qt::LeftButton);
    QCOMPARE(harness_->FileBytes(), xls::Header() + xls::StartCell() + xls::Eof());
  }
};

WINDOW_TEST(FileChoiceTest)

#include "FileChoiceTest.moc"
