// XLS file demo: one window that writes typed cells into a worksheet file.
#include "ExcelTop.h"
#include "platform/Application.h"

int main(int argc, char** argv) {
  platform::TApplication application(argc, argv);
  TTopForm form;
  form.show();
  return application.Run();
}
