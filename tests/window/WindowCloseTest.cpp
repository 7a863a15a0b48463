// Closing the window as a window manager does while a file is open: the
// file is closed as "&Close XLS file" closes it, and a failure is reported
// with the window kept open once.
#include <QFile>
#include <QTest>
#include <memory>
#include <span>
#include <string>

#include "TestRegistry.h"
#include "WindowHarness.h"
#include "WindowTest.h"
#include "excels/Excels.h"
#include "platform/Errors.h"

namespace xls = window_test::xls;

namespace {

// What goes wrong on the disk the test gives the window.
struct TTestDisk {
  bool full = false;          // appends fail and store nothing
  bool releaseFails = false;  // the release fails, as NFS reports a refused write
};

class TTestDiskSink final : public excels::TRecordSink {
 public:
  TTestDiskSink(const std::string& name, const TTestDisk& disk)
      : name_(name), disk_(disk), file_(QFile::decodeName(name.c_str())) {
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate))
      throw platform::EFCreateError("Cannot create file " + name);
  }
  void Append(std::span<const std::uint8_t> bytes) override {
    if (disk_.full)
      throw platform::EWriteError("Cannot write file " + name_ + ": No space left on device");
    file_.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    file_.flush();
  }
  void Close() override {
    file_.close();
    if (disk_.releaseFails)
      throw platform::EWriteError("Cannot write file " + name_ + ": Input/output error");
  }

 private:
  std::string name_;
  const TTestDisk& disk_;
  QFile file_;
};

}  // namespace

Q_DECLARE_METATYPE(TTestDisk)

class WindowCloseTest : public window_test::TWindowTest {
  Q_OBJECT

 private slots:
  void init() {
    disk_ = {};
    harness_ = std::make_unique<window_test::TWindowHarness>();
    TFormEnvironment environment = window_test::TestEnvironment(harness_->folder.path());
    environment.makeOutputFile = [this](const std::string& name) {
      return std::make_unique<TTestDiskSink>(name, disk_);
    };
    harness_->form = std::make_unique<TTopForm>(environment);
    QVERIFY(harness_->Show());
  }

  void closingWithAFileOpen_data() {
    QTest::addColumn<TTestDisk>("fault");
    QTest::addColumn<bool>("roomBeforeSecondClose");
    QTest::addColumn<QStringList>("reasons");  // of the reports, in order
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray whole = xls::Header() + xls::StartCell();
    QTest::newRow("completes the file")
        << TTestDisk{} << false << QStringList() << whole + xls::Eof();
    QTest::newRow("full disk, then room: completed by the second close")
        << TTestDisk{true, false} << true << QStringList{"No space left on device"}
        << whole + xls::Eof();
    QTest::newRow("full disk twice: the whole records stay")
        << TTestDisk{true, false} << false
        << QStringList{"No space left on device", "No space left on device"} << whole;
    QTest::newRow("release fails: reported once, nothing left to close")
        << TTestDisk{false, true} << false << QStringList{"Input/output error"}
        << whole + xls::Eof();
  }
  void closingWithAFileOpen() {
    QFETCH(TTestDisk, fault);
    QFETCH(bool, roomBeforeSecondClose);
    QFETCH(QStringList, reasons);
    QFETCH(QByteArray, bytes);
    TTopForm& form = *harness_->form;
    harness_->ClickAdd();
    disk_ = fault;

    const bool failed = !reasons.isEmpty();
    QCOMPARE(form.close(), !failed);
    if (failed) {  // the first failure keeps the window, and the file if it can
      QVERIFY(form.isVisible());
      QCOMPARE(harness_->FileOpen(), fault.full);
      QCOMPARE(harness_->errors.texts.size(), 1);
      if (roomBeforeSecondClose) disk_ = {};
      QVERIFY(form.close());
    }
    QVERIFY(!form.isVisible());
    QStringList expected;
    for (const QString& reason : reasons)
      expected << "Cannot write file " + harness_->DefaultFile() + ": " + reason + ".";
    QCOMPARE(harness_->errors.texts, expected);
    QCOMPARE(harness_->FileBytes(), bytes);
    harness_->form.reset();  // nothing more on the way out
    QCOMPARE(harness_->FileBytes(), bytes);
  }

  // A refused close is refused once per failed file close: after the file
  // is closed and a new one fails, closing is refused again.
  void aLaterFailureIsRefusedAgain() {
    TTopForm& form = *harness_->form;
    harness_->ClickAdd();
    disk_.full = true;
    QVERIFY(!form.close());
    disk_.full = false;
    harness_->ClickClose();
    harness_->ClickAdd();
    disk_.full = true;
    QVERIFY(!form.close());
    QVERIFY(form.isVisible());
    QCOMPARE(harness_->errors.texts.size(), 2);
  }

 private:
  TTestDisk disk_;
};

WINDOW_TEST(WindowCloseTest)

#include "WindowCloseTest.moc"
