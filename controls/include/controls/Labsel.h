/// @file
/// A label that moves the focus to its focus control when clicked with the
/// mouse, just as its accelerator key does.
///
/// Painting, sizing and the accelerator are the platform label's. A click is
/// the left button pressed and released over the label; it runs the label's
/// click handler, which is LabelClick unless the form replaces it.
#pragma once

#include <functional>

#include "platform/qt/Controls.h"

/// A label that a click focuses through (see Labsel.h).
class TLabsel : public platform::TLabel {
  Q_OBJECT
 public:
  /// A click handler, given the clicked label as `Sender`.
  using TClickHandler = std::function<void(QObject* Sender)>;

  /// Makes LabelClick the click handler.
  explicit TLabsel(QWidget* parent = nullptr);

  /// Moves the focus to FocusControl() when there is one and it can take
  /// the focus (platform::CanFocus); otherwise does nothing, silently.
  void LabelClick(QObject* Sender);

  /// Sets the click handler, run with this label as the sender. A form's
  /// own handler replaces LabelClick; an empty one makes clicks do nothing.
  void SetOnClick(TClickHandler handler) { FOnClick = std::move(handler); }

 private:
  TClickHandler FOnClick;
};
