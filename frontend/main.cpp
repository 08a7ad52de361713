// Torv, the desktop front end: creates the application and runs its event loop.
#include <QApplication>
#include <QIcon>

#include "MainWnd.h"

int main(int argc, char* argv[]) {
  // The resources live in a static library, whose initialiser the linker would drop.
  Q_INIT_RESOURCE(torv);
  QApplication app(argc, argv);
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/pecora.png")));
  MainWnd window;
  window.show();
  return QApplication::exec();
}
