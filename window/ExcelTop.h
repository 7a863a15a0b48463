/// @file
/// The program's one window: writes typed cells into a worksheet file.
///
/// The window owns at most one writer, XlsFile, present exactly while an
/// output file is open; "&Set cols width", "&Close XLS file" and
/// "&Open Excel" are enabled exactly then. The output file's name is held
/// as the system's bytes, and shown twice, as Label2's caption and as
/// SaveDialog.FileName, equal whenever no handler runs.
///
/// Every handler is run by its event inside platform::Guard, so an error
/// ends the handler and is shown by the default error report; a handler
/// called directly (FnClick and btOpenClick call btCloseClick) passes its
/// errors on to its caller.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "excels/Excels.h"
#include "platform/Conversions.h"
#include "platform/qt/SaveDialog.h"

class QCloseEvent;
class QLineEdit;
class QPushButton;
class TLabsel;

namespace platform {
class TAcceleratorRouter;
class TLabel;
class TRadioGroup;
class TSpinEdit;
}  // namespace platform

/// What the window takes from its surroundings. Tests pass their own.
struct TFormEnvironment {
  /// Folder of the running program, with its trailing separator, as the
  /// system names it (bytes that need not be UTF-8 on POSIX systems, the
  /// ANSI code page on Windows); the system's separators.
  std::string programFolder;
  /// Decimal separator and date order of the conversions and spin edits.
  platform::TFormatSettings formatSettings;
  /// The day a two-number date falls in.
  std::function<platform::TCalendarDate()> today;
  /// Where the default output file goes when no file can be created in
  /// programFolder (an installed program's): the user's documents folder,
  /// or the home folder where there is none; with its trailing "/".
  QString userFolder;
  /// How the writer makes the output file; empty for the platform's file
  /// stream. Tests on Windows read the file while the window holds it, and
  /// the file stream there shares it with nobody.
  excels::TSinkFactory makeOutputFile;

  /// The running program's folder, the user's locale, the clock and the
  /// user's folder.
  static TFormEnvironment FromSystem();
};

/// The window (see ExcelTop.h): its controls, named as its layout names
/// them, and their handlers.
class TTopForm : public QWidget {
  Q_OBJECT
 public:
  /// Builds the window from its layout, then runs FormCreate.
  /// REQUIRES: a QApplication exists.
  explicit TTopForm(TFormEnvironment environment = TFormEnvironment::FromSystem(),
                    QWidget* parent = nullptr);
  /// A writer still present completes its file (end record) on the way out,
  /// as far as it can.
  ~TTopForm() override;

  platform::TLabel* Label1;          ///< "File &name (Click here to change)"
  platform::TLabel* Label2;          ///< the output file's name; a click runs FnClick
  QPushButton* btAdd;                ///< "&Add to cell": btAddClick
  QPushButton* btClose;              ///< "&Close XLS file": btCloseClick
  platform::TSaveDialog SaveDialog;  ///< the output file's dialog, run by FnClick
  QLineEdit* edInp;                  ///< the cell's text
  platform::TRadioGroup* rgType;     ///< "Data Type": the cell's type, rgTypeClick
  platform::TRadioGroup* rgAlign;    ///< "Alignment" of a text cell
  platform::TSpinEdit* SpinRow;      ///< the cell's row
  TLabsel* lbInput;                  ///< "Input", focusing edInp
  TLabsel* Labsel2;                  ///< "&Row", focusing SpinRow
  platform::TSpinEdit* SpinCol;      ///< the cell's column
  TLabsel* Labsel3;                  ///< "Col", focusing SpinCol
  QPushButton* btOpen;               ///< "&Open Excel": btOpenClick
  QLineEdit* edWidth;                ///< the column widths, each ended by ";"
  TLabsel* lbWidth;                  ///< "Cols &width (...)", focusing edWidth
  QPushButton* btWidth;              ///< "&Set cols width": btWidthClick

  /// Output file: "Demo.XLS" in the program's folder where a file can be
  /// created there, else in the user's folder.
  void FormCreate(QObject* Sender);
  /// Runs SaveDialog; on OK closes an open file and shows the new name.
  void FnClick(QObject* Sender);
  /// Couples rgAlign to the data type: enabled only for text cells.
  void rgTypeClick(QObject* Sender);
  /// Appends one column-width record per ";"-ended entry of edWidth.
  /// Entries that do not convert, widths outside 0..255 and entries past the
  /// last column end the handler with an error naming the entry; the records
  /// before it stay written.
  /// REQUIRES: a file is open.
  void btWidthClick(QObject* Sender);
  /// Opens the output file if none is open, then adds one cell of the
  /// selected type at SpinRow/SpinCol, unclamped.
  void btAddClick(QObject* Sender);
  /// Completes and closes the output file and drops the writer. If the end
  /// record cannot be written the file stays open; a failure the system
  /// reports on releasing the file drops the writer too.
  /// REQUIRES: a file is open.
  void btCloseClick(QObject* Sender);
  /// Closes the output file, then hands it to the spreadsheet program.
  /// REQUIRES: a file is open.
  void btOpenClick(QObject* Sender);

 protected:
  /// Closing the window closes an open file as "&Close XLS file" does,
  /// inside the error guard. If that fails the error is reported and the
  /// window stays open, once: the user can free space and close again, and
  /// a close that fails again ends the window, the file left with its whole
  /// records.
  void closeEvent(QCloseEvent* event) override;

 private:
  void LoadLayout();
  void WireHandlers();
  /// Creates the writer and its file; a failure drops the writer again, so
  /// the next "&Add to cell" retries the creation.
  void OpenXlsFile();
  void AddCell();
  void SetFileButtonsEnabled(bool enabled);
  /// Makes `fileName` (the system's bytes) the output file's name, caption
  /// and dialog's name.
  void ShowFileName(const std::string& fileName);
  std::string DefaultOutputFolder() const;

  TFormEnvironment FEnvironment;
  platform::TAcceleratorRouter* FAccelerators = nullptr;
  std::unique_ptr<excels::TXlsFile> XlsFile;
  /// The output file's name as the system's bytes, which the shown text
  /// need not keep (a folder name that is not UTF-8).
  std::string FOutputFile;
  /// Whether closing the window was refused since the last file close.
  bool FCloseRefused = false;
};
