// "&Set cols width": one column-width record per ";"-ended entry, in list
// order; a bad entry ends the list with an error naming it, after the
// records of the entries before it.
#include <QTest>
#include <memory>
#include <utility>
#include <vector>

#include "TestRegistry.h"
#include "WindowHarness.h"
#include "WindowTest.h"

using window_test::TWindowHarness;
namespace xls = window_test::xls;

namespace {

using TWidths = std::vector<std::pair<int, int>>;  // column, width

// Joins the expected width records in list order. An empty list gives no bytes, which is what the
// rows expect whose first entry is refused.
QByteArray Records(const TWidths& widths) {
  QByteArray bytes;
  for (const auto& [column, width] : widths) bytes += xls::ColWidth(column, width);
  return bytes;
}

// `count` entries "1;" for columns 1 to count.
QString Ones(int count) { return QString("1;").repeated(count); }
// The counterpart of Ones: the pairs (1, 1), (2, 1) and so on up to (count, 1) that its text must
// produce.
TWidths OnesWritten(int count) {
  TWidths widths;
  for (int column = 1; column <= count; ++column) widths.emplace_back(column, 1);
  return widths;
}

}  // namespace

// The alias is needed here: spelled out, the pair type has a comma, which the macro would take as
// a second argument.
Q_DECLARE_METATYPE(TWidths)

class ColumnWidthsTest : public window_test::TWindowTest {
  Q_OBJECT

 private slots:
  // Qt Test runs this before each data row, so each list starts on a new file that already holds
  // the header and one cell. If a check fails here, the row itself is not run.
  void init() {
    harness_ = std::make_unique<TWindowHarness>();
    QVERIFY(harness_->Show());
    harness_->ClickAdd();  // opens the file: "&Set cols width" is enabled
    QVERIFY(harness_->FileOpen());
  }

  void eachEntrySetsItsColumnsWidth_data() {
    QTest::addColumn<QString>("list");
    QTest::addColumn<TWidths>("written");
    QTest::addColumn<QString>("report");
    QTest::newRow("initial list") << "9;9;9;5;" << TWidths{{1, 9}, {2, 9}, {3, 9}, {4, 5}} << "";
    QTest::newRow("empty") << "" << TWidths{} << "";
    // An entry counts once its semicolon is there. "12" alone therefore writes nothing and is no
    // error, while the lone ";" below is an empty entry and is refused.
    QTest::newRow("no semicolon") << "12" << TWidths{} << "";
    QTest::newRow("text after the last semicolon ignored")
        << "9;9;abc" << TWidths{{1, 9}, {2, 9}} << "";
    QTest::newRow("blank before the digits") << " 7;" << TWidths{{1, 7}} << "";
    QTest::newRow("hexadecimal") << "$10;" << TWidths{{1, 16}} << "";
    QTest::newRow("limits") << "0;255;" << TWidths{{1, 0}, {2, 255}} << "";
    QTest::newRow("lone semicolon") << ";" << TWidths{} << "'' is not a valid integer value.";
    // The width 9 before the empty entry is already written and stays; the 5 after it is never
    // reached.
    QTest::newRow("empty entry") << "9;;5;" << TWidths{{1, 9}}
                                 << "'' is not a valid integer value.";
    // Blanks are accepted before the digits but not after them, and the report quotes the entry
    // with its blank.
    QTest::newRow("blank after the digits")
        << "7 ;" << TWidths{} << "'7 ' is not a valid integer value.";
    QTest::newRow("256 refused") << "256;" << TWidths{}
                                 << "'256' is not a valid column width (0 to 255)";
    QTest::newRow("300 refused after 9")
        << "9;300;5;" << TWidths{{1, 9}} << "'300' is not a valid column width (0 to 255)";
    QTest::newRow("-1 refused") << "-1;" << TWidths{}
                                << "'-1' is not a valid column width (0 to 255)";
    QTest::newRow("256 entries") << Ones(256) << OnesWritten(256) << "";
    QTest::newRow("257th entry refused") << Ones(256) + "9;" << OnesWritten(256)
                                         << "Entry 257 ('9') is beyond the last column (256)";
    // The entry is read as a number before its column is checked, so "x" in position 257 gets the
    // number error, where "9" gets the column error.
    QTest::newRow("257th entry not a number")
        << Ones(256) + "x;" << OnesWritten(256) << "'x' is not a valid integer value.";
  }
  void eachEntrySetsItsColumnsWidth() {
    QFETCH(QString, list);
    QFETCH(TWidths, written);
    QFETCH(QString, report);
    harness_->form->edWidth->setText(list);
    harness_->ClickWidth();
    // An empty report means no error at all. It must become an empty list, since a list holding
    // one empty text would not compare equal.
    QCOMPARE(harness_->errors.texts, report.isEmpty() ? QStringList() : QStringList{report});
    QCOMPARE(harness_->form->edWidth->text(), list);
    QVERIFY(harness_->FileOpen());
    // Closing first puts the end record right after the widths, so the comparison also shows that
    // nothing was written after the refused entry.
    harness_->ClickClose();
    QCOMPARE(harness_->FileBytes(),
             xls::Header() + xls::StartCell() + Records(written) + xls::Eof());
  }

  // Each press appends a set after whatever came before it.
  void pressingAgainAppendsAnotherSet() {
    harness_->form->edWidth->setText("9;5;");
    harness_->ClickWidth();
    harness_->ClickAdd();
    harness_->ClickWidth();
    harness_->ClickClose();
    // Columns are counted from 1 again on each press, so both sets are the same records: width 9
    // for column 1, width 5 for column 2.
    const QByteArray widths = Records({{1, 9}, {2, 5}});
    QCOMPARE(harness_->FileBytes(),
             xls::Header() + xls::StartCell() + widths + xls::StartCell() + widths + xls::Eof());
  }
};

WINDOW_TEST(ColumnWidthsTest)

#include "ColumnWidthsTest.moc"
