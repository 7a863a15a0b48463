/// @file
/// Accelerator keys of a window, routed by the window's own rules rather
/// than Qt's mnemonic shortcuts.
///
/// Alt+letter is offered to the window's controls; so is a letter typed
/// without Alt while the focus is on a push button or a radio item. The
/// letter goes first to the labels in creation order, then to the other
/// controls in creation order (a radio group's items in item order); the
/// comparison ignores case and the first control that takes it ends the
/// search:
///   label       takes it when enabled with a focus control that can take
///               the focus; the focus moves there;
///   push button takes it when enabled; it is clicked, the focus stays;
///   radio item  takes it when it can take the focus; it is focused and, if
///               not selected, selected as if clicked.
/// Alt+Space is left to the window manager.
#pragma once

#include <QChar>
#include <QObject>
#include <QString>

class QWidget;

namespace platform {

/// The accelerator of `caption`: the character after the first "&" that is
/// not one of a pair "&&", or a null QChar when there is none.
QChar AcceleratorOf(const QString& caption);

/// `caption` as it reads on the screen: every "&" that marks an accelerator
/// left out, "&&" as one "&". Screen readers are given this.
QString WithoutAccelerator(const QString& caption);

/// The accelerator keys of one window, routed by the rules above.
class TAcceleratorRouter : public QObject {
  Q_OBJECT
 public:
  /// Routes the accelerator keys of `window` (and suppresses Qt's mnemonic
  /// shortcuts there): Alt+character is always consumed, taken or not; a
  /// plain character on a focused push button or radio item goes on to the
  /// button when no control takes it. The router is owned by `window` and
  /// watches the application's key events for that window's widgets.
  explicit TAcceleratorRouter(QWidget* window);

  /// Offers `letter` to the window's controls; true when one took it.
  /// A taken letter may run a handler (a button's click, a group's Click).
  bool Offer(QChar letter);

 protected:
  /// Takes the window's accelerator keys as described above; lets every
  /// other event through.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* window_;
};

}  // namespace platform
