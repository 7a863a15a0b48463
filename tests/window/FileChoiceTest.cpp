// Choosing the output file by clicking the file name: OK closes an open
// file and shows the new name, which the next "&Add to cell" creates;
// Cancel changes nothing.
#include <QDir>
#include <QTest>
#include <memory>

#ifndef _WIN32
#include <sys/resource.h>

#include <csignal>
#endif

#include "TestRegistry.h"
#include "WindowHarness.h"
#include "WindowTest.h"

namespace xls = window_test::xls;

class FileChoiceTest : public window_test::TWindowTest {
  Q_OBJECT

 private slots:
  // Both labels open the dialog, on the current name with the window's
  // settings; neither the accelerator N nor another button does.
  void fileNameLabelsOpenTheDialog() {
    TTopForm& form = *FHarness->Form;
    FHarness->ClickLabel(form.Label1);
    FHarness->ClickLabel(form.Label2);
    QTest::mouseClick(form.Label2, Qt::RightButton);
    FHarness->AltKey(Qt::Key_N);
    QCOMPARE(FHarness->Dialog.Shown.size(), std::size_t{2});
    for (const auto& shown : FHarness->Dialog.Shown) {
      QCOMPARE(shown.FileName, FHarness->DefaultFile());
      QCOMPARE(shown.DefaultExt, QString("XLS"));
      QCOMPARE(shown.Filter,
               QString("Excel files (*.XLS)|*.XLS|All files  (*.*)|*.*"));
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
    TTopForm& form = *FHarness->Form;
    const QString chosen = FHarness->Folder.filePath("Chosen.XLS");
    if (fileOpen) FHarness->ClickAdd();
    if (ok)
      FHarness->Dialog.AnswerOk(chosen);
    else
      FHarness->Dialog.AnswerCancel();

    FHarness->ClickLabel(form.Label1);

    // Shown with the system's separators, whatever the dialog gave.
    const QString shown =
        ok ? QDir::toNativeSeparators(chosen) : FHarness->DefaultFile();
    QCOMPARE(form.Label2->text(), shown);
    QCOMPARE(form.SaveDialog.FileName, shown);
    QCOMPARE(form.Label2->size(), form.Label2->sizeHint());
    QCOMPARE(FHarness->FileOpen(), fileOpen && !ok);
    QCOMPARE(form.btWidth->isEnabled(), fileOpen && !ok);
    QCOMPARE(form.btOpen->isEnabled(), fileOpen && !ok);
    // The old file was completed by OK, left open by Cancel.
    const QByteArray oldFile = FHarness->FileBytes();
    if (fileOpen)
      QCOMPARE(oldFile, xls::Header() + xls::StartCell() +
                            (ok ? xls::Eof() : QByteArray()));
    else
      QVERIFY(!QFile::exists(FHarness->DefaultFile()));
    QVERIFY(!QFile::exists(chosen));

    // The next cell goes to the file shown.
    FHarness->Form->edInp->setText("next");
    FHarness->ClickAdd();
    const QByteArray next = xls::Label(1, 1, xls::Left, "next");
    if (ok)
      QCOMPARE(FHarness->FileBytes(chosen), xls::Header() + next);
    else if (fileOpen)
      QCOMPARE(FHarness->FileBytes(),
               xls::Header() + xls::StartCell() + next);
    else
      QCOMPARE(FHarness->FileBytes(), xls::Header() + next);
    QCOMPARE(FHarness->Errors.Texts, QStringList());
  }

  // Choosing the open file again completes it, and the next add starts
  // it anew.
  void choosingTheOpenFileStartsItAnew() {
    FHarness->ClickAdd();
    FHarness->Dialog.AnswerOk(FHarness->DefaultFile());
    FHarness->ClickLabel(FHarness->Form->Label2);
    QCOMPARE(FHarness->FileBytes(),
             xls::Header() + xls::StartCell() + xls::Eof());
    FHarness->Form->edInp->setText("anew");
    FHarness->ClickAdd();
    QCOMPARE(FHarness->FileBytes(),
             xls::Header() + xls::Label(1, 1, xls::Left, "anew"));
  }

  // A file that cannot be completed (the disk is full) stays the output
  // file: still open, still shown, and the dialog keeps its name.
  void failedCloseKeepsTheOpenFile() {
#ifdef _WIN32
    QSKIP("a full disk is simulated by a POSIX file size limit");
#else
    FHarness->ClickAdd();  // header and the "edInp" cell: 112 bytes
    const QString chosen = FHarness->Folder.filePath("other.xls");
    FHarness->Dialog.AnswerOk(chosen);
    {
      TFileSizeLimit limit(112);  // the end record no longer fits
      FHarness->ClickLabel(FHarness->Form->Label2);
    }
    QCOMPARE(FHarness->Errors.Texts.size(), 1);
    QVERIFY(FHarness->Errors.Texts[0].startsWith("Cannot write file "));
    QVERIFY(FHarness->FileOpen());
    QCOMPARE(FHarness->Form->Label2->text(), FHarness->DefaultFile());
    QCOMPARE(FHarness->Form->SaveDialog.FileName, FHarness->DefaultFile());
    QTest::mouseClick(FHarness->Form->btClose, Qt::LeftButton);
    QCOMPARE(FHarness->FileBytes(),
             xls::Header() + xls::StartCell() + xls::Eof());
#endif
  }

#ifndef _WIN32
 private:
  // Files of this process cannot grow past `bytes` while it lives.
  class TFileSizeLimit {
   public:
    explicit TFileSizeLimit(rlim_t bytes) {
      getrlimit(RLIMIT_FSIZE, &FSaved);
      FHandler = std::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{bytes, FSaved.rlim_max};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~TFileSizeLimit() {
      setrlimit(RLIMIT_FSIZE, &FSaved);
      (void)std::signal(SIGXFSZ, FHandler);  // restoring what was set cannot fail
    }

   private:
    rlimit FSaved{};
    void (*FHandler)(int) = nullptr;
  };
#endif
};

WINDOW_TEST(FileChoiceTest)

#include "FileChoiceTest.moc"
