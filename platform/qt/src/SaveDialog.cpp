#include "platform/qt/SaveDialog.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <algorithm>

namespace platform {
namespace {

TSaveDialog::TRunner& CurrentRunner() {
  static TSaveDialog::TRunner runner;
  return runner;
}

struct TNameFilter {
  QString description;
  QStringList patterns;
};

// "Description|pattern;pattern|..." pairs; a description without its pattern
// at the end is ignored.
QList<TNameFilter> ParseFilter(const QString& filter) {
  const QStringList parts = filter.split('|');
  QList<TNameFilter> filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns = parts[i + 1].split(';', Qt::SkipEmptyParts);
    for (QString& pattern : patterns) pattern = pattern.trimmed();
    filters.append({parts[i], patterns});
  }
  return filters;
}

// Qt takes a filter's patterns from the "(...)" that ends its text. A
// description that already ends with its own patterns is used as it
// stands; any other gets them appended.
QString QtNameFilter(const TNameFilter& filter) {
  const QString patterns = filter.patterns.join(' ');
  const QString& description = filter.description;
  if (description.trimmed().endsWith('(' + patterns + ')')) return description;
  return description + " (" + patterns + ')';
}

bool HasWildcard(const QString& text) { return text.contains('*') || text.contains('?'); }

// Qt's save dialog as the window expects it: the folder of the chosen name
// must exist, and choosing a filter such as "*.*" leaves the typed name's
// extension alone instead of replacing it with the pattern's.
class TFileDialog : public QFileDialog {
 public:
  explicit TFileDialog(QWidget* parent) : QFileDialog(parent) {
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    setSizeGripEnabled(true);
    if (windowTitle().isEmpty()) setWindowTitle(QFileDialog::tr("Save As"));
  }

  QComboBox* FilterBox() const { return findChild<QComboBox*>(QStringLiteral("fileTypeCombo")); }
  QLineEdit* NameEdit() const { return findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); }

  // Qt simplifies the filters' blanks; the list shows them as given.
  void SetFilters(const QStringList& filters, int selected) {
    setNameFilters(filters);
    if (filters.isEmpty()) return;
    selectNameFilter(nameFilters().at(selected));
    QComboBox* box = FilterBox();
    if (box == nullptr || box->count() != filters.size()) return;
    for (int i = 0; i < box->count(); ++i) box->setItemText(i, filters[i]);
    KeepNameOnWildcardFilter(box);
  }

  int SelectedFilter() const {
    if (const QComboBox* box = FilterBox()) return box->currentIndex();
    return static_cast<int>(nameFilters().indexOf(selectedNameFilter()));
  }

  void accept() override {
    const QStringList files = selectedFiles();
    if (!files.isEmpty()) {
      const QFileInfo chosen(files.first());
      if (!chosen.isDir() && !QFileInfo(chosen.absolutePath()).isDir()) {
        QMessageBox::warning(this, windowTitle(),
                             tr("%1\nThe folder does not exist.\nCheck the name and try again.")
                                 .arg(QDir::toNativeSeparators(chosen.absolutePath())));
        return;
      }
    }
    QFileDialog::accept();
  }

 private:
  // The box announces the new index before Qt rewrites the name (on
  // activated), so the name is noted first and put back afterwards.
  void KeepNameOnWildcardFilter(QComboBox* box) {
    QLineEdit* edit = NameEdit();
    if (edit == nullptr) return;
    connect(box, &QComboBox::currentIndexChanged, this,
            [this, edit] { nameBeforeFilter_ = edit->text(); });
    connect(box, &QComboBox::activated, this, [this, edit] {
      if (HasWildcard(edit->text()) && !HasWildcard(nameBeforeFilter_))
        edit->setText(nameBeforeFilter_);
    });
  }

  QString nameBeforeFilter_;
};

}  // namespace

bool TSaveDialog::Execute(QWidget* parent) {
  if (const TRunner runner = CurrentRunner()) return runner(*this);

  const QList<TNameFilter> filters = ParseFilter(Filter);
  QStringList qtFilters;
  for (const TNameFilter& filter : filters) qtFilters << QtNameFilter(filter);
  const int selected = std::clamp(FilterIndex, 1, std::max<int>(1, qtFilters.size())) - 1;

  TFileDialog dialog(parent);
  dialog.setDefaultSuffix(DefaultExt);
  dialog.SetFilters(qtFilters, selected);
  if (!FileName.isEmpty()) {
    const QFileInfo initial(FileName);
    dialog.setDirectory(initial.absolutePath());
    dialog.selectFile(initial.fileName());
  }
  if (dialog.exec() != QDialog::Accepted) return false;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return false;

  FileName = QDir::toNativeSeparators(chosen.first());
  if (!qtFilters.isEmpty()) FilterIndex = dialog.SelectedFilter() + 1;
  return true;
}

TSaveDialog::TRunner TSaveDialog::SetRunner(TRunner runner) {
  TRunner previous = std::move(CurrentRunner());
  CurrentRunner() = std::move(runner);
  return previous;
}

}  // namespace platform
