// XLS file demo: one window that writes typed cells into a worksheet file.
#include "ExcelTop.h"
#include "platform/Application.h"

int main(int argc, char** argv) {
  platform::TApplication application(argc, argv);
  TTopForm form;
  TopForm = &form;
  form.show();
  const int exitCode = application.Run();
  TopForm = nullptr;
  return exitCode;
}
