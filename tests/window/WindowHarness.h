// A window under test: its own program folder in a temporary directory,
// fixed locale settings and date, the error report recorded instead of
// shown, the save dialog answered by script; plus the expected bytes of the
// worksheet records, encoded by the file format's encoders
// (excels/RecordFormat.h), whose bytes the writer's tests check.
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
#include <string_view>
#include <vector>

#include "ExcelTop.h"
#include "excels/Excels.h"
#include "excels/RecordFormat.h"
#include "platform/Errors.h"
#include "controls/Labsel.h"
#include "platform/qt/Controls.h"
#include "platform/qt/ErrorReport.h"
#include "platform/qt/SaveDialog.h"

namespace window_test {

// Collects the texts the default error report would show.
class TErrorRecorder {
 public:
  TErrorRecorder() {
    previous_ = platform::SetErrorReportHook(
        [this](const QString&, const QString& text) { texts << text; });
  }
  ~TErrorRecorder() { platform::SetErrorReportHook(previous_); }
  TErrorRecorder(const TErrorRecorder&) = delete;
  TErrorRecorder& operator=(const TErrorRecorder&) = delete;

  QStringList texts;

 private:
  platform::TErrorReportHook previous_;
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
    previous_ = platform::TSaveDialog::SetRunner([this](platform::TSaveDialog& dialog) {
      shown.push_back({dialog.FileName, dialog.DefaultExt, dialog.Filter});
      if (answers_.empty()) return false;
      const std::optional<QString> answer = answers_.front();
      answers_.pop_front();
      if (!answer) return false;
      dialog.FileName = *answer;
      return true;
    });
  }
  ~TScriptedDialog() { platform::TSaveDialog::SetRunner(previous_); }
  TScriptedDialog(const TScriptedDialog&) = delete;
  TScriptedDialog& operator=(const TScriptedDialog&) = delete;

  void AnswerOk(const QString& path) { answers_.push_back(path); }
  void AnswerCancel() { answers_.push_back(std::nullopt); }

  std::vector<TShown> shown;

 private:
  std::deque<std::optional<QString>> answers_;
  platform::TSaveDialog::TRunner previous_;
};

// The output file as a file that others may read while it is open: on
// Windows the platform's file stream shares it with nobody, and the tests
// read what each step wrote.
class TSharedFileSink final : public excels::TRecordSink {
 public:
  explicit TSharedFileSink(const std::string& name) : file_(QFile::decodeName(name.c_str())) {
    if (!file_.open(QIODevice::ReadWrite | QIODevice::Truncate))
      throw platform::EFCreateError("Cannot create file " + name);
  }
  void Append(std::span<const std::uint8_t> bytes) override {
    const auto size = static_cast<qint64>(bytes.size());
    if (file_.write(reinterpret_cast<const char*>(bytes.data()), size) != size || !file_.flush())
      throw platform::EWriteError("Cannot write file " + file_.fileName().toStdString());
  }

 private:
  QFile file_;
};

// Locale settings and a date fixed for every test.
inline TFormEnvironment TestEnvironment(const QString& programFolder) {
  platform::TFormatSettings settings;
  settings.DecimalSeparator = '.';
  settings.DateSeparator = '/';
  settings.ShortDateFormat = "M/d/yyyy";
  // The user's folder is not there: a program folder that takes files
  // leaves it unused.
  TFormEnvironment environment{
      QFile::encodeName(QDir::toNativeSeparators(programFolder + "/")).toStdString(),
      settings,
      [] {
        return platform::TCalendarDate{2024, 6, 15};
      },
      programFolder + "/no-user-folder/",
      {}};
#ifdef Q_OS_WIN
  environment.makeOutputFile = [](const std::string& name) {
    return std::make_unique<TSharedFileSink>(name);
  };
#endif
  return environment;
}

// A shown, active window whose program folder is a fresh temporary one.
class TWindowHarness {
 public:
  TWindowHarness() : form(std::make_unique<TTopForm>(TestEnvironment(folder.path()))) {}

  // Shows the window and waits until it is active; false on time-out.
  [[nodiscard]] bool Show() {
    form->show();
    form->activateWindow();
    return QTest::qWaitForWindowActive(form.get());
  }

  // As the window shows it: with the system's separators.
  QString DefaultFile() const { return QDir::toNativeSeparators(folder.filePath("Demo.XLS")); }

  QByteArray FileBytes(const QString& path) const {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
  }
  QByteArray FileBytes() const { return FileBytes(DefaultFile()); }

  bool FileOpen() const { return form->btClose->isEnabled(); }

  void ClickAdd() { QTest::mouseClick(form->btAdd, Qt::LeftButton); }
  void ClickClose() { QTest::mouseClick(form->btClose, Qt::LeftButton); }
  void ClickWidth() { QTest::mouseClick(form->btWidth, Qt::LeftButton); }
  void ClickLabel(QWidget* label) { QTest::mouseClick(label, Qt::LeftButton); }

  // A key as the user types it, to whatever has the focus.
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget();
    QTest::keyClick(target ? target : form.get(), key, modifiers);
  }
  void AltKey(Qt::Key key) { Key(key, Qt::AltModifier); }

  // Selects a data type with the mouse, as the user does.
  void ChooseType(int item) { QTest::mouseClick(form->rgType->Item(item), Qt::LeftButton); }
  void ChooseAlignment(int item) { QTest::mouseClick(form->rgAlign->Item(item), Qt::LeftButton); }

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
    while (widget && widget->parentWidget() != form.get()) {
      if (auto* group = qobject_cast<platform::TRadioGroup*>(widget->parentWidget())) {
        for (int i = 0; i < group->Count(); ++i)
          if (group->Item(i) == widget) return group->objectName() + "/" + QString::number(i);
      }
      widget = widget->parentWidget();
    }
    return widget ? widget->objectName() : QString();
  }

  QTemporaryDir folder;
  TErrorRecorder errors;
  TScriptedDialog dialog;
  std::unique_ptr<TTopForm> form;
};

// Worksheet records, encoded by the record layout's own encoders.
namespace xls {

namespace record = excels::record;

// What `encode` stores into a buffer of `room` bytes.
template <typename Encode>
QByteArray Encoded(std::size_t room, Encode encode) {
  std::vector<std::uint8_t> buffer(room);
  const std::uint8_t* const end = encode(buffer.data());
  return QByteArray(reinterpret_cast<const char*>(buffer.data()),
                    static_cast<qsizetype>(end - buffer.data()));
}

// BOF, DIMENSIONS and the six FORMAT records.
inline QByteArray Header() { return Encoded(record::kHeaderSize, record::EncodeHeader); }

inline QByteArray Eof() { return Encoded(record::kEofSize, record::EncodeEof); }

// Alignment codes of the file.
enum TCode : std::uint8_t {
  kGeneral = record::kAlignGeneral,
  kLeft = record::kAlignLeft,
  kCentre = record::kAlignCentre,
  kRight = record::kAlignRight,
};

// `text` in Windows-1252 bytes, at most 255 of them.
inline QByteArray Label(int row, int column, TCode code, const QByteArray& text) {
  return Encoded(record::kLabelSize + static_cast<std::size_t>(text.size()),
                 [&](std::uint8_t* out) {
                   return record::EncodeLabel(
                       out, row, column, code,
                       std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
                 });
}

inline QByteArray Integer(int row, int column, std::uint16_t value) {
  return Encoded(record::kIntegerSize, [&](std::uint8_t* out) {
    return record::EncodeInteger(out, row, column, kRight, value);
  });
}

inline QByteArray Number(int row, int column, double value) {
  return Encoded(record::kNumberSize, [&](std::uint8_t* out) {
    return record::EncodeNumber(out, row, column, record::kNumberFormat, kRight, value);
  });
}

inline QByteArray Date(int row, int column, double days) {
  return Encoded(record::kNumberSize, [&](std::uint8_t* out) {
    return record::EncodeNumber(out, row, column, record::kDateFormat, kLeft, days);
  });
}

inline QByteArray ColWidth(int column, int width) {
  return Encoded(record::kColWidthSize, [&](std::uint8_t* out) {
    return record::EncodeColWidth(out, column, static_cast<std::uint8_t>(width));
  });
}

// The cell that "&Add to cell" adds at start: "edInp" in row 1, column 1.
inline QByteArray StartCell() { return Label(1, 1, kLeft, "edInp"); }

}  // namespace xls
}  // namespace window_test
