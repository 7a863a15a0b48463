// "&Add to cell" and "&Close XLS file": the file they create, the cells
// they add, the errors they report and what the window is left with.
#include <QDir>
#include <QRegularExpression>
#include <QTest>
#include <memory>

#include "TestRegistry.h"
#include "WindowHarness.h"
#include "WindowTest.h"

namespace xls = window_test::xls;

// Works the form as a user would, then compares the file's bytes and the collected error texts
// with what is expected. The expected bytes are joined from the xls helpers: a header, the cell
// records in the order they were added, and an end record once the file is closed. While the file
// is still open the end record must be absent, so the same comparison also tells an open file from
// a completed one.
class CellEntryTest : public window_test::TWindowTest {
  Q_OBJECT

 private slots:
  void firstAddCreatesTheFileWithTheHeaderAndTheCell() {
    harness_->ClickAdd();
    QVERIFY(harness_->errors.texts.isEmpty());
    // Read while the file is still open, so the header and the cell must have reached the disk
    // without waiting for the close.
    QCOMPARE(harness_->FileBytes(), xls::Header() + xls::StartCell());
    const TTopForm& form = *harness_->form;
    QVERIFY(form.btWidth->isEnabled());
    QVERIFY(form.btClose->isEnabled());
    QVERIFY(form.btOpen->isEnabled());
  }

  void closeCompletesTheFile() {
    harness_->ClickAdd();
    harness_->ClickClose();
    const QByteArray bytes = harness_->FileBytes();
    // The size is checked as a plain number as well, independent of the helpers that build the
    // expected bytes: 112 for header and cell, 4 for the end record.
    QCOMPARE(bytes.size(), 116);
    QCOMPARE(bytes, xls::Header() + xls::StartCell() + xls::Eof());
    QVERIFY(!harness_->FileOpen());
    QVERIFY(!harness_->form->btWidth->isEnabled());
    QVERIFY(!harness_->form->btOpen->isEnabled());
  }

  // The closed file held two cells. The next add starts it from the header again, so just the new
  // text remains, and without an end record because the file is open once more.
  void addAfterCloseRecreatesTheFile() {
    harness_->ClickAdd();
    harness_->ClickAdd();
    harness_->ClickClose();
    harness_->form->edInp->setText("new");
    harness_->ClickAdd();
    QCOMPARE(harness_->FileBytes(), xls::Header() + xls::Label(1, 1, xls::kLeft, "new"));
  }

  // Each data type's cell, as the file stores it; the text is added as
  // typed, the alignment group counts for text only.
  void addsTheCellOfTheChosenType_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("alignment");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("record");
    QTest::newRow("text, left") << 0 << 0 << "abc" << xls::Label(1, 1, xls::kLeft, "abc");
    QTest::newRow("text, right") << 0 << 1 << "abc" << xls::Label(1, 1, xls::kRight, "abc");
    QTest::newRow("text, centre") << 0 << 2 << "abc" << xls::Label(1, 1, xls::kCentre, "abc");
    QTest::newRow("text with blanks, untrimmed")
        << 0 << 0 << " a " << xls::Label(1, 1, xls::kLeft, " a ");
    QTest::newRow("empty text") << 0 << 0 << "" << xls::Label(1, 1, xls::kLeft, "");
    // Each character becomes one byte: the accented letter is E9 and the euro sign is 80, so the
    // six characters give a text of six bytes.
    QTest::newRow("text in Windows-1252")
        << 0 << 0 << QString::fromUtf8("caf\u00e9 \u20ac")
        << xls::Label(1, 1, xls::kLeft, QByteArray("caf\xe9 \x80"));
    // The longest text a cell takes; the refused rows below try one character more.
    QTest::newRow("text of 255 characters")
        << 0 << 0 << QString(255, 'x') << xls::Label(1, 1, xls::kLeft, QByteArray(255, 'x'));
    QTest::newRow("integer") << 1 << 0 << "1234" << xls::Integer(1, 1, 1234);
    QTest::newRow("integer 65535") << 1 << 0 << "65535" << xls::Integer(1, 1, 65535);
    // An integer record holds 0 to 65535. Values outside that range, here 70000 and then -5, are
    // stored as floating point number records instead of being cut to 16 bits.
    QTest::newRow("integer 70000") << 1 << 0 << "70000" << xls::Number(1, 1, 70000);
    QTest::newRow("integer -5") << 1 << 0 << "-5" << xls::Number(1, 1, -5);
    // A leading "$" marks hexadecimal, so $FF is stored as 255.
    QTest::newRow("integer $FF") << 1 << 0 << "$FF" << xls::Integer(1, 1, 255);
    QTest::newRow("float") << 2 << 0 << "1.5" << xls::Number(1, 1, 1.5);
    QTest::newRow("float 1e300") << 2 << 0 << "1e300" << xls::Number(1, 1, 1e300);
    QTest::newRow("date") << 3 << 0 << "1/15/2024" << xls::Date(1, 1, 45306);
    // Without a year the current one is filled in. The row expects the same day number as the full
    // date above, so the current year the window sees has to be 2024.
    QTest::newRow("date in this year") << 3 << 0 << "1/15" << xls::Date(1, 1, 45306);
  }
  void addsTheCellOfTheChosenType() {
    QFETCH(int, type);
    QFETCH(int, alignment);
    QFETCH(QString, text);
    QFETCH(QByteArray, record);
    // The alignment is set before the type, because choosing integer, float or date disables the
    // alignment group.
    harness_->ChooseAlignment(alignment);
    harness_->ChooseType(type);
    harness_->form->edInp->setText(text);
    harness_->ClickAdd();
    QCOMPARE(harness_->errors.texts, QStringList());
    QCOMPARE(harness_->FileBytes(), xls::Header() + record);
    QCOMPARE(harness_->form->edInp->text(), text);
  }

  // A refused cell adds nothing; the file opened by the same click stays
  // open. The report appends a full stop after a letter or digit only.
  void refusedCellsReportTheirError_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("report");
    QTest::newRow("integer of letters") << 1 << "abc"
                                        << "'abc' is not a valid integer value.";
    // One more than the largest 32-bit signed integer, 2147483647. The limit applies to reading
    // the text, before the choice between an integer and a number record.
    QTest::newRow("integer out of range") << 1 << "2147483648"
                                          << "'2147483648' is not a valid integer value.";
    QTest::newRow("integer empty") << 1 << ""
                                   << "'' is not a valid integer value.";
    QTest::newRow("float with a comma") << 2 << "1,5"
                                        << "'1,5' is not a valid floating point value.";
    // Beyond the range of a double, which ends near 1.8e308; 1e300 in the accepted rows still
    // fits.
    QTest::newRow("float overflow") << 2 << "1e400"
                                    << "Floating point overflow.";
    // The month comes first, so the first 31 is what makes this date invalid.
    QTest::newRow("date without a month 31") << 3 << "31/31/2024"
                                             << "'31/31/2024' is not a valid date.";
    QTest::newRow("text outside Windows-1252")
        << 0 << QString::fromUtf8("\u03a9")
        << QString::fromUtf8("Character '\u03a9' (U+03A9) cannot be stored in a cell.");
    QTest::newRow("text of 256 characters")
        << 0 << QString(256, 'x') << "The text has 256 characters; a cell holds at most 255.";
  }
  void refusedCellsReportTheirError() {
    QFETCH(int, type);
    QFETCH(QString, text);
    QFETCH(QString, report);
    harness_->ChooseType(type);
    harness_->form->edInp->setText(text);
    harness_->ClickAdd();
    QCOMPARE(harness_->errors.texts, QStringList{report});
    // The file is created before the cell is checked, so a refused first cell still leaves a file
    // holding just the header.
    QCOMPARE(harness_->FileBytes(), xls::Header());
    QVERIFY(harness_->FileOpen());
  }

  // Alt+A adds without moving the focus, so a spin edit's typed text is
  // read as it stands; a mouse click moves the focus first, which clamps.
  // Numbers the file cannot hold are refused by the writer, never wrapped.
  void rowAndColumnAreReadFromTheSpinEdits_data() {
    QTest::addColumn<bool>("column");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("altA");
    // The row or column the cell must be stored at. Rows with a report carry a value here that is
    // not compared, since the test returns before using it.
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("textAfter");
    QTest::addColumn<QString>("report");
    QTest::newRow("row 300, Alt+A") << false << "300" << true << 300 << "300"
                                    << "";
    // The spin edit stops at 255 although the file could take row 300. The same text added by
    // Alt+A in the row above is stored at 300, because the focus never leaves the edit.
    QTest::newRow("row 300, mouse") << false << "300" << false << 255 << "255"
                                    << "";
    QTest::newRow("row 0, Alt+A") << false << "0" << true << 0 << "0"
                                  << "Row 0 is out of range (1 to 65536)";
    QTest::newRow("row 0, mouse") << false << "0" << false << 1 << "1"
                                  << "";
    QTest::newRow("row 70000, Alt+A") << false << "70000" << true << 0 << "70000"
                                      << "Row 70000 is out of range (1 to 65536)";
    // Empty text and text that is no number count as 1, and the edit keeps showing what was typed.
    // Leaving the emptied edit by mouse does not fill it in either.
    QTest::newRow("row emptied, Alt+A") << false << "" << true << 1 << ""
                                        << "";
    QTest::newRow("row emptied, mouse") << false << "" << false << 1 << ""
                                        << "";
    QTest::newRow("row of letters, Alt+A") << false << "ab" << true << 1 << "ab"
                                           << "";
    QTest::newRow("column 256, Alt+A") << true << "256" << true << 256 << "256"
                                       << "";
    QTest::newRow("column 257, Alt+A") << true << "257" << true << 0 << "257"
                                       << "Column 257 is out of range (1 to 256)";
    QTest::newRow("column 300, mouse") << true << "300" << false << 255 << "255"
                                       << "";
  }
  void rowAndColumnAreReadFromTheSpinEdits() {
    QFETCH(bool, column);
    QFETCH(QString, typed);
    QFETCH(bool, altA);
    QFETCH(int, number);
    QFETCH(QString, textAfter);
    QFETCH(QString, report);
    platform::TSpinEdit* spin = column ? harness_->form->SpinCol : harness_->form->SpinRow;
    // A fixed integer cell of 7 keeps the record simple, so the rows differ in its position alone.
    harness_->ChooseType(1);
    harness_->form->edInp->setText("7");
    if (typed.contains(QRegularExpression("[a-z]")))
      spin->setText(typed);  // letters arrive only by pasting
    else
      harness_->TypeInto(spin, typed);
    if (altA)
      harness_->AltKey(Qt::Key_A);
    else
      harness_->ClickAdd();
    QCOMPARE(spin->Text(), textAfter);
    // The writer refuses the position after the file was created, so the header is there but no
    // cell follows it.
    if (!report.isEmpty()) {
      QCOMPARE(harness_->errors.texts, QStringList{report});
      QCOMPARE(harness_->FileBytes(), xls::Header());
      return;
    }
    QCOMPARE(harness_->errors.texts, QStringList());
    // The other coordinate stays at its initial 1. For "row 300, mouse" the expected cell is row
    // 255, column 1.
    const QByteArray cell = column ? xls::Integer(1, number, 7) : xls::Integer(number, 1, 7);
    QCOMPARE(harness_->FileBytes(), xls::Header() + cell);
  }

  // The writer of a file that could not be created is dropped, so the
  // next add tries again instead of writing to no file. The report names
  // the file as spelled, also beyond ASCII (Windows gives file names in
  // its ANSI code page).
  void failedCreationIsRetriedByTheNextAdd_data() {
    QTest::addColumn<QString>("folderName");
    QTest::newRow("ASCII") << QString("later");
    QTest::newRow("beyond ASCII") << QString::fromUtf8("caf\u00e9");
  }
  void failedCreationIsRetriedByTheNextAdd() {
    QFETCH(QString, folderName);
    TTopForm& form = *harness_->form;
    const QString folder = harness_->folder.filePath(folderName);
    const QString path = folder + "/Demo.XLS";
    // The answer is queued before the click, as the dialog is shown and answered while the click
    // is handled. The folder in this path does not exist yet, which makes the creation fail.
    harness_->dialog.AnswerOk(path);
    harness_->ClickLabel(form.Label2);
    harness_->ClickAdd();
    QCOMPARE(harness_->errors.texts,
             QStringList{"Cannot create file " + QDir::toNativeSeparators(path) + "."});
    QVERIFY(!harness_->FileOpen());
    QVERIFY(!form.btWidth->isEnabled());
    QVERIFY(!form.btOpen->isEnabled());

    // Creating the folder removes the cause of the failure. Nothing else is done to the window, so
    // the second add must recover by itself.
    QVERIFY(QDir().mkdir(folder));
    harness_->ClickAdd();
    // Reports accumulate in the harness: still one means the second add reported nothing.
    QCOMPARE(harness_->errors.texts.size(), 1);
    QVERIFY(harness_->FileOpen());
    QCOMPARE(harness_->FileBytes(path), xls::Header() + xls::StartCell());
  }

  // The writer completes its file when the window goes, as on closing it.
  void closingTheWindowWithAFileOpenCompletesTheFile() {
    harness_->ClickAdd();
    harness_->form->close();
    // Destroying the form is what lets go of the writer, so the bytes are read after this. The
    // form must not be used from here on.
    harness_->form.reset();
    QCOMPARE(harness_->FileBytes(), xls::Header() + xls::StartCell() + xls::Eof());
  }
};

WINDOW_TEST(CellEntryTest)

#include "CellEntryTest.moc"
