/// @file
/// The save-file dialog of a window.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace platform {

/// The save-file dialog: its settings before Execute, the choice after.
class TSaveDialog {
 public:
  /// The initial full path on Execute; the chosen one after OK, with the
  /// system's separators.
  QString FileName;
  /// Appended (after a ".") to a name typed without an extension.
  QString DefaultExt;
  /// "Description|pattern|Description|pattern..." pairs, several patterns
  /// separated by ";". Descriptions are shown as they stand (blanks kept);
  /// one that does not end with its patterns in parentheses gets them added.
  QString Filter;
  /// 1-based index of the filter selected when the dialog opens (out of
  /// range: the nearest one); after OK, the one selected then.
  int FilterIndex = 1;

  /// Runs the dialog modally over `parent`, in FileName's folder with its
  /// name filled in. The chosen folder must exist; replacing an existing
  /// file is confirmed; the dialog is resizable. Choosing another filter
  /// leaves the typed name as it is. Returns true on OK; on Cancel, or when
  /// the dialog fails to run, returns false and changes nothing.
  bool Execute(QWidget* parent);

  /// Tests: replaces the real dialog. The runner gets this dialog and
  /// returns what Execute returns, setting FileName/FilterIndex on OK.
  using TRunner = std::function<bool(TSaveDialog&)>;
  static TRunner SetRunner(TRunner runner);  ///< returns the previous one
};

}  // namespace platform
