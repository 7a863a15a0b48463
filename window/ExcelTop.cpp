#include "ExcelTop.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <cstdint>
#include <string>

#include "handoff/HandOff.h"
#include "controls/ClickFilter.h"
#include "controls/Labsel.h"
#include "excels/Excels.h"
#include "platform/AnsiCodePage.h"
#include "platform/Errors.h"
#include "platform/FileSystem.h"
#include "platform/qt/Accelerators.h"
#include "platform/qt/Controls.h"
#include "platform/qt/ErrorReport.h"
#include "ui_ExcelTop.h"

// Resources of a static library are linked in only when referenced.
static void InitResources() { Q_INIT_RESOURCE(ExcelTop); }

namespace {

// Items of rgType.
enum TDataType { dtString = 0, dtInteger = 1, dtFloat = 2, dtDate = 3 };

constexpr std::int32_t kMaxColumnWidth = 255;

// Connects `signal` of `sender` to `handler`, run inside the error guard
// with `sender` as its Sender.
template <typename Sender, typename Signal>
void Wire(TTopForm* form, Sender* sender, Signal signal, void (TTopForm::*handler)(QObject*)) {
  QObject::connect(sender, signal, form,
                   [form, sender, handler] { platform::Guard([&] { (form->*handler)(sender); }); });
}

void WireClick(TTopForm* form, QWidget* control, void (TTopForm::*handler)(QObject*)) {
  new controls::TClickFilter(
      control, [form, control, handler] { platform::Guard([&] { (form->*handler)(control); }); });
}

std::string SystemName(const QString& name) { return QFile::encodeName(name).toStdString(); }

// The running program's folder by its bytes, where the system gives them:
// Qt's text of it replaces bytes that are not UTF-8.
std::string ProgramFolderFromSystem() {
  std::string folder = platform::RunningProgramFolder();
  if (!folder.empty()) return folder;
  return SystemName(QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + "/"));
}

// The user's documents folder, or the home folder where there is none.
QString UserFolderFromSystem() {
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  const QString folder =
      !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
  return folder + "/";
}

// The width of column `column` from its entry of the width list.
std::uint8_t ColumnWidth(std::int32_t column, const std::string& entry) {
  const std::int32_t width = platform::StrToInt(entry);
  if (column > excels::kMaxColumn)
    throw platform::ERangeError("Entry " + std::to_string(column) + " ('" + entry +
                                "') is beyond the last column (" +
                                std::to_string(excels::kMaxColumn) + ")");
  if (width < 0 || width > kMaxColumnWidth)
    throw platform::ERangeError("'" + entry + "' is not a valid column width (0 to " +
                                std::to_string(kMaxColumnWidth) + ")");
  return static_cast<std::uint8_t>(width);
}

}  // namespace

TFormEnvironment TFormEnvironment::FromSystem() {
  return {ProgramFolderFromSystem(),
          platform::FormatSettingsFromLocale(),
          platform::Today,
          QDir::toNativeSeparators(UserFolderFromSystem()),
          {}};
}

TTopForm::TTopForm(TFormEnvironment environment, QWidget* parent)
    : QWidget(parent), FEnvironment(std::move(environment)) {
  LoadLayout();
  WireHandlers();
  FormCreate(this);
}

TTopForm::~TTopForm() = default;

void TTopForm::LoadLayout() {
  InitResources();
  Ui::TopForm ui;
  ui.setupUi(this);
  Label1 = ui.Label1;
  Label2 = ui.Label2;
  btAdd = ui.btAdd;
  btClose = ui.btClose;
  edInp = ui.edInp;
  rgType = ui.rgType;
  rgAlign = ui.rgAlign;
  SpinRow = ui.SpinRow;
  lbInput = ui.lbInput;
  Labsel2 = ui.Labsel2;
  SpinCol = ui.SpinCol;
  Labsel3 = ui.Labsel3;
  btOpen = ui.btOpen;
  edWidth = ui.edWidth;
  lbWidth = ui.lbWidth;
  btWidth = ui.btWidth;

  // A fixed dialog frame with a close box only, at the top-left corner.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  move(0, 0);

  // The layout is in pixels at 96 dpi, where Tahoma 8 points are 11 pixels;
  // a pixel size keeps it at any dpi. The fallbacks come closest to
  // Tahoma's widths among common free fonts.
  QFont formFont = font();
  formFont.setFamilies({"Tahoma", "Liberation Sans", "DejaVu Sans Condensed"});
  formFont.setPixelSize(11);
  setFont(formFont);
  // Labels size themselves to their captions.
  for (platform::TLabel* label : findChildren<platform::TLabel*>()) label->adjustSize();

  const QChar decimalSeparator(FEnvironment.formatSettings.DecimalSeparator);
  SpinRow->setDecimalSeparator(decimalSeparator);
  SpinCol->setDecimalSeparator(decimalSeparator);

  SaveDialog.DefaultExt = "XLS";
  SaveDialog.Filter = "Excel files (*.XLS)|*.XLS|All files  (*.*)|*.*";

  FAccelerators = new platform::TAcceleratorRouter(this);
}

void TTopForm::WireHandlers() {
  WireClick(this, Label1, &TTopForm::FnClick);
  WireClick(this, Label2, &TTopForm::FnClick);
  Wire(this, rgType, &platform::TRadioGroup::Click, &TTopForm::rgTypeClick);
  Wire(this, btWidth, &QPushButton::clicked, &TTopForm::btWidthClick);
  Wire(this, btAdd, &QPushButton::clicked, &TTopForm::btAddClick);
  Wire(this, btClose, &QPushButton::clicked, &TTopForm::btCloseClick);
  Wire(this, btOpen, &QPushButton::clicked, &TTopForm::btOpenClick);
}

void TTopForm::FormCreate(QObject*) { ShowFileName(DefaultOutputFolder() + "Demo.XLS"); }

void TTopForm::FnClick(QObject* Sender) {
  SaveDialog.FileName = Label2->text();
  if (!SaveDialog.Execute(this)) return;
  try {
    if (XlsFile) btCloseClick(Sender);
  } catch (...) {
    // The open file stays the output file until it can be closed.
    SaveDialog.FileName = Label2->text();
    throw;
  }
  // The name shown, taken unchanged, stands for the bytes behind it.
  ShowFileName(SaveDialog.FileName == Label2->text()
                   ? FOutputFile
                   : SystemName(QDir::toNativeSeparators(SaveDialog.FileName)));
}

void TTopForm::rgTypeClick(QObject*) {
  rgAlign->setEnabled(false);
  switch (rgType->ItemIndex()) {
    case dtInteger:
    case dtFloat: rgAlign->setItemIndex(excels::taCenter); break;
    case dtDate: rgAlign->setItemIndex(excels::taRightJustify); break;
    default: rgAlign->setEnabled(true); break;
  }
}

void TTopForm::btWidthClick(QObject*) {
  std::string list = edWidth->text().toStdString();
  for (std::int32_t column = 1;; ++column) {
    const std::size_t end = list.find(';');
    if (end == std::string::npos) return;
    XlsFile->SetColWidth(column, ColumnWidth(column, list.substr(0, end)));
    list.erase(0, end + 1);
  }
}

void TTopForm::btAddClick(QObject*) {
  if (!XlsFile) OpenXlsFile();
  AddCell();
}

void TTopForm::btCloseClick(QObject*) {
  try {
    XlsFile->Close();
  } catch (...) {
    if (XlsFile->IsOpen()) throw;
    // Released all the same: there is nothing left to close.
    XlsFile.reset();
    SetFileButtonsEnabled(false);
    throw;
  }
  XlsFile.reset();
  SetFileButtonsEnabled(false);
  FCloseRefused = false;
}

void TTopForm::btOpenClick(QObject* Sender) {
  btCloseClick(Sender);
  handoff::OpenInSpreadsheet(FOutputFile);
}

void TTopForm::closeEvent(QCloseEvent* event) {
  bool fileClosed = true;
  if (XlsFile) {
    fileClosed = false;
    platform::Guard([&] {
      btCloseClick(this);
      fileClosed = true;
    });
  }
  if (!fileClosed && !FCloseRefused) {
    FCloseRefused = true;
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

void TTopForm::OpenXlsFile() {
  XlsFile = FEnvironment.makeOutputFile
                ? std::make_unique<excels::TXlsFile>(FEnvironment.makeOutputFile)
                : std::make_unique<excels::TXlsFile>();
  try {
    XlsFile->Open(FOutputFile);
  } catch (...) {
    XlsFile.reset();
    throw;
  }
  SetFileButtonsEnabled(true);
}

// Rows and columns go to the writer as read, unclamped; it refuses those
// the file cannot hold.
void TTopForm::AddCell() {
  const std::string text = edInp->text().toStdString();
  const std::int32_t row = SpinRow->Value();
  const std::int32_t column = SpinCol->Value();
  const platform::TFormatSettings& settings = FEnvironment.formatSettings;
  switch (rgType->ItemIndex()) {
    case dtString: {
      const auto alignment = static_cast<excels::TAlignment>(rgAlign->ItemIndex());
      XlsFile->WriteString(row, column, alignment, platform::Utf8ToAnsi(text));
      break;
    }
    case dtInteger: XlsFile->WriteInteger(row, column, platform::StrToInt(text)); break;
    case dtFloat: XlsFile->WriteNumber(row, column, platform::StrToFloat(text, settings)); break;
    case dtDate:
      XlsFile->WriteDate(row, column, platform::StrToDate(text, settings, FEnvironment.today()));
      break;
    default:  // no type selected: nothing to add
      break;
  }
}

void TTopForm::SetFileButtonsEnabled(bool enabled) {
  btWidth->setEnabled(enabled);
  btClose->setEnabled(enabled);
  btOpen->setEnabled(enabled);
}

// Shown with the system's separators ("\\" on Windows), the way the user
// sees paths everywhere else.
void TTopForm::ShowFileName(const std::string& fileName) {
  FOutputFile = fileName;
  SaveDialog.FileName = QDir::toNativeSeparators(QFile::decodeName(fileName.c_str()));
  Label2->setText(SaveDialog.FileName);
  Label2->adjustSize();
}

// Beside the program, as long as it runs from a folder of the user's; an
// installed program's folder (/usr/bin, Program Files) takes no files.
std::string TTopForm::DefaultOutputFolder() const {
  return platform::CanCreateFileIn(FEnvironment.programFolder)
             ? FEnvironment.programFolder
             : SystemName(FEnvironment.userFolder);
}
