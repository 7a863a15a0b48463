#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>
#include <stdexcept>

#include "platform/Errors.h"
#include "platform/qt/ErrorReport.h"

using platform::TErrorReportHook;

namespace {

struct TReport {
  QString caption;
  QString text;
};

// Records reports instead of showing them, for the lifetime of the object.
class TReportRecorder {
 public:
  TReportRecorder()
      : previous_(platform::SetErrorReportHook([this](const QString& caption, const QString& text) {
          reports.append({caption, text});
        })) {}
  ~TReportRecorder() { platform::SetErrorReportHook(previous_); }
  QList<TReport> reports;

 private:
  TErrorReportHook previous_;
};

}  // namespace

class ErrorReportTest : public QObject {
  Q_OBJECT
 private slots:
  void applicationTitle_data();
  void applicationTitle();
  void reportText_data();
  void reportText();
  void guardReportsStdExceptionWithTitleAndFullStop();
  void guardReportsUtf8Message();
  void guardReportsUnknownException();
  void guardReportsNothingWithoutException();
  void hookIsReplacedAndRestored();
  void messageBoxIsModalStopBoxAndFocusReturns();
};

void ErrorReportTest::applicationTitle_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("title");
  QTest::newRow("plain name keeps its first character") << "/usr/bin/xlsdemo"
                                                        << "xlsdemo";
  QTest::newRow("cut at the first dot, rest lowered") << "/x/MY.PROG.bin"
                                                      << "My";
  QTest::newRow("capital first stays") << "/opt/XlsDemo"
                                       << "Xlsdemo";
  QTest::newRow("dot in a folder is no cut") << "/a.b/Prog"
                                             << "Prog";
  QTest::newRow("no folder") << "TOOL.EXE"
                             << "Tool";
  QTest::newRow("leading dot leaves nothing") << "/home/u/.hidden"
                                              << "";
  QTest::newRow("empty") << ""
                         << "";
  QTest::newRow("one character") << "/bin/Q.x"
                                 << "Q";
  QTest::newRow("non-ASCII lowered") << "/bin/ÄÖÜ"
                                     << "Äöü";
}

void ErrorReportTest::applicationTitle() {
  QFETCH(QString, path);
  QFETCH(QString, title);
  QCOMPARE(platform::ApplicationTitle(path), title);
}

void ErrorReportTest::reportText_data() {
  QTest::addColumn<QString>("message");
  QTest::addColumn<QString>("text");
  QTest::newRow("letter") << "abc"
                          << "abc.";
  QTest::newRow("digit") << "Error 42"
                         << "Error 42.";
  QTest::newRow("question mark") << "Why?"
                                 << "Why?.";
  QTest::newRow("conversion message") << "'' is not a valid integer value"
                                      << "'' is not a valid integer value.";
  QTest::newRow("closing parenthesis") << "x)"
                                       << "x)";
  QTest::newRow("hyphen") << "a-"
                          << "a-";
  QTest::newRow("full stop") << "Done."
                             << "Done.";
  QTest::newRow("blank") << "trailing "
                         << "trailing ";
  QTest::newRow("quotation mark") << "name 'x'"
                                  << "name 'x'";
  QTest::newRow("exclamation mark") << "Stop!"
                                    << "Stop!";
  QTest::newRow("comma") << "a,"
                         << "a,";
  QTest::newRow("slash is above the full stop") << "C:/dir/"
                                                << "C:/dir/.";
  QTest::newRow("empty") << ""
                         << "";
}

void ErrorReportTest::reportText() {
  QFETCH(QString, message);
  QFETCH(QString, text);
  QCOMPARE(platform::ErrorReportText(message), text);
}

void ErrorReportTest::guardReportsStdExceptionWithTitleAndFullStop() {
  TReportRecorder recorder;
  bool after = false;
  platform::Guard([&] {
    throw platform::EConvertError("'abc' is not a valid integer value");
    after = true;
  });
  QVERIFY(!after);
  QCOMPARE(recorder.reports.size(), 1);
  QCOMPARE(recorder.reports[0].caption,
           platform::ApplicationTitle(QCoreApplication::applicationFilePath()));
  QCOMPARE(recorder.reports[0].caption, QString("Errorreporttest"));
  QCOMPARE(recorder.reports[0].text, QString("'abc' is not a valid integer value."));
}

void ErrorReportTest::guardReportsUtf8Message() {
  TReportRecorder recorder;
  platform::Guard([] { throw std::runtime_error("Cannot create file /tmp/ä/Demo.XLS"); });
  QCOMPARE(recorder.reports.size(), 1);
  QCOMPARE(recorder.reports[0].text, QString("Cannot create file /tmp/ä/Demo.XLS."));
}

void ErrorReportTest::guardReportsUnknownException() {
  TReportRecorder recorder;
  platform::Guard([] { throw 42; });
  QCOMPARE(recorder.reports.size(), 1);
  QVERIFY(!recorder.reports[0].text.isEmpty());
}

void ErrorReportTest::guardReportsNothingWithoutException() {
  TReportRecorder recorder;
  int runs = 0;
  platform::Guard([&] { ++runs; });
  QCOMPARE(runs, 1);
  QVERIFY(recorder.reports.isEmpty());
}

void ErrorReportTest::hookIsReplacedAndRestored() {
  QList<QString> outer;
  const TErrorReportHook original = platform::SetErrorReportHook(
      [&](const QString&, const QString& text) { outer.append(text); });
  {
    TReportRecorder inner;
    platform::ShowErrorReport("inner");
    QCOMPARE(inner.reports.size(), 1);
  }
  platform::ShowErrorReport("outer");
  QCOMPARE(outer, QList<QString>{"outer."});
  platform::SetErrorReportHook(original);
}

// The real box: application-modal with no parent, stop icon, one OK button;
// afterwards the window that was active has its focused control back.
void ErrorReportTest::messageBoxIsModalStopBoxAndFocusReturns() {
  QWidget window;
  auto* first = new QLineEdit(&window);
  auto* second = new QLineEdit(&window);
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(first);
  layout->addWidget(second);
  window.show();
  window.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&window));
  second->setFocus();
  QTRY_COMPARE(QApplication::focusWidget(), second);

  QMessageBox* seen = nullptr;
  QString title, text;
  int buttons = 0;
  Qt::TextFormat format = Qt::AutoText;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  Qt::WindowModality modality = Qt::NonModal;
  bool windowBlocked = false;
  QTimer::singleShot(0, [&] {
    seen = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (seen == nullptr) return;
    title = seen->windowTitle();
    text = seen->text();
    format = seen->textFormat();
    icon = seen->icon();
    buttons = static_cast<int>(seen->buttons().size());
    modality = seen->windowModality();
    windowBlocked =
        seen->parentWidget() == nullptr && QGuiApplication::modalWindow() == seen->windowHandle();
    seen->button(QMessageBox::Ok)->click();
  });
  platform::ShowErrorReport("Cannot create file <b>x</b>");

  QVERIFY(seen != nullptr);
  QCOMPARE(title, platform::ApplicationTitle(QCoreApplication::applicationFilePath()));
  QCOMPARE(text, QString("Cannot create file <b>x</b>."));
  QCOMPARE(format, Qt::PlainText);
  QCOMPARE(icon, QMessageBox::Critical);
  QCOMPARE(buttons, 1);
  QCOMPARE(modality, Qt::ApplicationModal);
  QVERIFY(windowBlocked);
  QTRY_COMPARE(QApplication::activeWindow(), &window);
  QCOMPARE(QApplication::focusWidget(), second);
}

QTEST_MAIN(ErrorReportTest)
#include "ErrorReportTest.moc"
