#include "platform/qt/ErrorReport.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QStringDecoder>
#include <QWidget>
#include <exception>

namespace platform {
namespace {

TErrorReportHook& CurrentHook() {
  static TErrorReportHook hook;
  return hook;
}

// Owned by the application, not by a window: every window is blocked while
// it is shown, and the one that was active gets its focus back afterwards.
void ShowMessageBox(const QString& caption, const QString& text) {
  const QPointer<QWidget> window = QApplication::activeWindow();
  const QPointer<QWidget> focus = window ? window->focusWidget() : nullptr;

  QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok);
  box.setTextFormat(Qt::PlainText);  // a file name may look like markup
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();

  if (window) {
    window->activateWindow();
    if (focus) focus->setFocus(Qt::ActiveWindowFocusReason);
  }
}

// Messages are UTF-8, except that on Windows those made of the system's
// texts and file names come in its ANSI code page; such bytes are not valid
// UTF-8 (local 8-bit is UTF-8 elsewhere, so nothing changes there).
QString MessageText(const char* message) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = utf8(message);
  return utf8.hasError() ? QString::fromLocal8Bit(message) : text;
}

}  // namespace

QString ApplicationTitle(const QString& executablePath) {
  QString name = executablePath.mid(executablePath.lastIndexOf('/') + 1);
  const qsizetype dot = name.indexOf('.');
  if (dot >= 0) name.truncate(dot);
  return name.left(1) + name.mid(1).toLower();
}

QString ErrorReportText(const QString& message) {
  if (!message.isEmpty() && message.back().unicode() > u'.') return message + '.';
  return message;
}

void ShowErrorReport(const QString& message) {
  const QString caption = ApplicationTitle(QCoreApplication::applicationFilePath());
  const QString text = ErrorReportText(message);
  const TErrorReportHook hook = CurrentHook();  // may replace itself
  if (hook)
    hook(caption, text);
  else
    ShowMessageBox(caption, text);
}

TErrorReportHook SetErrorReportHook(TErrorReportHook hook) {
  TErrorReportHook previous = std::move(CurrentHook());
  CurrentHook() = std::move(hook);
  return previous;
}

void Guard(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    ShowErrorReport(MessageText(error.what()));
  } catch (...) {
    ShowErrorReport(QStringLiteral("Unknown error"));
  }
}

}  // namespace platform
