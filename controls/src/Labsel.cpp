#include "controls/Labsel.h"

#include "controls/ClickFilter.h"

TLabsel::TLabsel(QWidget* parent) : platform::TLabel(parent) {
  SetOnClick([this](QObject* Sender) { LabelClick(Sender); });
  new controls::TClickFilter(this, [this] {
    if (FOnClick) FOnClick(this);
  });
}

void TLabsel::LabelClick(QObject*) {
  QWidget* control = FocusControl();
  // Entered as by its accelerator, so an edit selects its whole text.
  if (control && platform::CanFocus(control)) control->setFocus(Qt::ShortcutFocusReason);
}
