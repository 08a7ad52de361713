// Torv, the desktop front end: the application, the cross-thread types, the kernel login, the
// main window and the event loop.
#include <QApplication>
#include <QIcon>

#include "History.h"
#include "KernelLogin.h"
#include "MainWnd.h"

int main(int argc, char* argv[]) {
  // The resources live in a static library, whose initialiser the linker would drop.
  Q_INIT_RESOURCE(torv);
  QApplication app(argc, argv);
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/pecora.png")));
  registerHistoryTypes();
  loadLogin();
  MainWnd window;
  window.show();
  return QApplication::exec();
}
