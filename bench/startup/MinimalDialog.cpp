// The baseline for the program's start-up: the least a Qt Widgets dialog
// program does to show a window with a label and a button.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QDialog dialog;
  dialog.setWindowTitle("Minimal dialog");
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel("A minimal dialog"));
  layout->addWidget(new QPushButton("OK"));
  dialog.show();
  return application.exec();
}
