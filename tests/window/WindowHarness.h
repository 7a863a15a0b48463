// A window under test: its own program folder in a temporary directory,
// fixed locale settings and date, the error report recorded instead of
// shown, the save dialog answered by script; plus the expected bytes of the
// worksheet records, written out from the file format rather than taken
// from the writer.
#pragma once

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ExcelTop.h"
#include "excels/Excels.h"
#include "platform/Errors.h"
#include "controls/Labsel.h"
#include "platform/Controls.h"
#include "platform/ErrorReport.h"
#include "platform/SaveDialog.h"

namespace window_test {

// Collects the texts the default error report would show.
class TErrorRecorder {
 public:
  TErrorRecorder() {
    FPrevious = platform::SetErrorReportHook(
        [this](const QString&, const QString& text) { Texts << text; });
  }
  ~TErrorRecorder() { platform::SetErrorReportHook(FPrevious); }
  TErrorRecorder(const TErrorRecorder&) = delete;
  TErrorRecorder& operator=(const TErrorRecorder&) = delete;

  QStringList Texts;

 private:
  platform::ErrorReportHook FPrevious;
};

// Answers the save dialog from a script: OK with a path, or Cancel. With
// no answer left the dialog ends without a choice.
class TScriptedDialog {
 public:
  struct TShown {
    QString FileName;
    QString DefaultExt;
    QString Filter;
  };

  TScriptedDialog() {
    FPrevious = platform::TSaveDialog::SetRunner(
        [this](platform::TSaveDialog& dialog) {
          Shown.push_back({dialog.FileName, dialog.DefaultExt, dialog.Filter});
          if (FAnswers.empty()) return false;
          const std::optional<QString> answer = FAnswers.front();
          FAnswers.pop_front();
          if (!answer) return false;
          dialog.FileName = *answer;
          return true;
        });
  }
  ~TScriptedDialog() { platform::TSaveDialog::SetRunner(FPrevious); }
  TScriptedDialog(const TScriptedDialog&) = delete;
  TScriptedDialog& operator=(const TScriptedDialog&) = delete;

  void AnswerOk(const QString& path) { FAnswers.push_back(path); }
  void AnswerCancel() { FAnswers.push_back(std::nullopt); }

  std::vector<TShown> Shown;

 private:
  std::deque<std::optional<QString>> FAnswers;
  platform::TSaveDialog::Runner FPrevious;
};

// The output file as a file that others may read while it is open: on
// Windows the platform's file stream shares it with nobody, and the tests
// read what each step wrote.
class TSharedFileSink final : public excels::TRecordSink {
 public:
  explicit TSharedFileSink(const std::string& name) : FFile(QFile::decodeName(name.c_str())) {
    if (!FFile.open(QIODevice::ReadWrite | QIODevice::Truncate))
      throw platform::EFCreateError("Cannot create file " + name);
  }
  void Append(std::span<const std::uint8_t> bytes) override {
    const auto size = static_cast<qint64>(bytes.size());
    if (FFile.write(reinterpret_cast<const char*>(bytes.data()), size) != size || !FFile.flush())
      throw platform::EWriteError("Cannot write file " + FFile.fileName().toStdString());
  }

 private:
  QFile FFile;
};

// Locale settings and a date fixed for every test.
inline TFormEnvironment TestEnvironment(const QString& programFolder) {
  platform::TFormatSettings settings;
  settings.DecimalSeparator = '.';
  settings.DateSeparator = '/';
  settings.ShortDateFormat = "M/d/yyyy";
  // The user's folder is not there: a program folder that takes files
  // leaves it unused.
  TFormEnvironment environment{QDir::toNativeSeparators(programFolder + "/"), settings,
                               [] { return platform::TCalendarDate{2024, 6, 15}; },
                               programFolder + "/no-user-folder/", {}};
#ifdef Q_OS_WIN
  environment.MakeOutputFile = [](const std::string& name) {
    return std::make_unique<TSharedFileSink>(name);
  };
#endif
  return environment;
}

// A shown, active window whose program folder is a fresh temporary one.
class TWindowHarness {
 public:
  TWindowHarness()
      : Form(std::make_unique<TTopForm>(TestEnvironment(Folder.path()))) {}

  // Shows the window and waits until it is active; false on time-out.
  [[nodiscard]] bool Show() {
    Form->show();
    Form->activateWindow();
    return QTest::qWaitForWindowActive(Form.get());
  }

  // As the window shows it: with the system's separators.
  QString DefaultFile() const {
    return QDir::toNativeSeparators(Folder.filePath("Demo.XLS"));
  }

  QByteArray FileBytes(const QString& path) const {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
  }
  QByteArray FileBytes() const { return FileBytes(DefaultFile()); }

  bool FileOpen() const { return Form->btClose->isEnabled(); }

  void ClickAdd() { QTest::mouseClick(Form->btAdd, Qt::LeftButton); }
  void ClickClose() { QTest::mouseClick(Form->btClose, Qt::LeftButton); }
  void ClickWidth() { QTest::mouseClick(Form->btWidth, Qt::LeftButton); }
  void ClickLabel(QWidget* label) { QTest::mouseClick(label, Qt::LeftButton); }

  // A key as the user types it, to whatever has the focus.
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget();
    QTest::keyClick(target ? target : Form.get(), key, modifiers);
  }
  void AltKey(Qt::Key key) { Key(key, Qt::AltModifier); }

  // Selects a data type with the mouse, as the user does.
  void ChooseType(int item) {
    QTest::mouseClick(Form->rgType->Item(item), Qt::LeftButton);
  }
  void ChooseAlignment(int item) {
    QTest::mouseClick(Form->rgAlign->Item(item), Qt::LeftButton);
  }

  // Replaces a spin edit's text as typing does, leaving the focus in it.
  void TypeInto(platform::TSpinEdit* spin, const QString& text) {
    spin->setFocus(Qt::OtherFocusReason);
    spin->Edit()->selectAll();
    if (text.isEmpty())
      QTest::keyClick(spin->Edit(), Qt::Key_Delete);
    else
      QTest::keyClicks(spin->Edit(), text);
  }

  // The control of the form that holds the focus: a top-level control's
  // name, or "group/item" for a radio item.
  QString FocusName() const {
    QWidget* widget = QApplication::focusWidget();
    while (widget && widget->parentWidget() != Form.get()) {
      if (auto* group = qobject_cast<platform::TRadioGroup*>(
              widget->parentWidget())) {
        for (int i = 0; i < group->Count(); ++i)
          if (group->Item(i) == widget)
            return group->objectName() + "/" + QString::number(i);
      }
      widget = widget->parentWidget();
    }
    return widget ? widget->objectName() : QString();
  }

  QTemporaryDir Folder;
  TErrorRecorder Errors;
  TScriptedDialog Dialog;
  std::unique_ptr<TTopForm> Form;
};

// Worksheet records, byte by byte.
namespace xls {

inline QByteArray Word(std::uint16_t value) {
  QByteArray bytes;
  bytes.append(static_cast<char>(value & 0xFF));
  bytes.append(static_cast<char>(value >> 8));
  return bytes;
}

inline QByteArray Byte(std::uint8_t value) {
  return QByteArray(1, static_cast<char>(value));
}

// BOF, DIMENSIONS and the six FORMAT records.
inline QByteArray Header() {
  return QByteArray::fromHex(
      "09080600" "00001000" "0000"                    // BOF
      "00000800" "0000" "FF7F" "0000" "7E00"          // DIMENSIONS
      "1E000800" "07" "47656E6572616C"                // "General"
      "1E000200" "01" "30"                            // "0"
      "1E000500" "04" "302E3030"                      // "0.00"
      "1E000A00" "09" "232023232320232330"            // "# ### ##0"
      "1E000D00" "0C" "232023232320232330" "2E3030"   // "# ### ##0.00"
      "1E000B00" "0A" "797979792F6D6D2F6464");        // "yyyy/mm/dd"
}

inline QByteArray Eof() { return QByteArray::fromHex("0A000000"); }

// Alignment codes of the file.
enum TCode : std::uint8_t { General = 0, Left = 1, Centre = 2, Right = 3 };

inline QByteArray CellStart(std::uint16_t id, std::uint16_t length, int row,
                            int column, std::uint16_t attributes, TCode code) {
  return Word(id) + Word(length) + Word(static_cast<std::uint16_t>(row - 1)) +
         Word(static_cast<std::uint16_t>(column - 1)) + Word(attributes) +
         Byte(code);
}

// `text` in Windows-1252 bytes.
inline QByteArray Label(int row, int column, TCode code,
                        const QByteArray& text) {
  const auto n = static_cast<std::uint8_t>(text.size());
  return CellStart(0x0004, 8 + n, row, column, 0x0000, code) + Byte(n) + text;
}

inline QByteArray Integer(int row, int column, std::uint16_t value) {
  return CellStart(0x0002, 9, row, column, 0x0000, Right) + Word(value);
}

inline QByteArray Double(double value) {
  char bytes[8];
  std::memcpy(bytes, &value, 8);  // little-endian hosts only, like the file
  return QByteArray(bytes, 8);
}

inline QByteArray Number(int row, int column, double value) {
  return CellStart(0x0003, 15, row, column, 0x0400, Right) + Double(value);
}

inline QByteArray Date(int row, int column, double days) {
  return CellStart(0x0003, 15, row, column, 0x0500, Left) + Double(days);
}

inline QByteArray ColWidth(int column, int width) {
  return Word(0x0024) + Word(4) + Byte(static_cast<std::uint8_t>(column - 1)) +
         Byte(static_cast<std::uint8_t>(column - 1)) +
         Word(static_cast<std::uint16_t>(width * 255 + 225));
}

// The cell that "&Add to cell" adds at start: "edInp" in row 1, column 1.
inline QByteArray StartCell() { return Label(1, 1, Left, "edInp"); }

}  // namespace xls
}  // namespace window_test
