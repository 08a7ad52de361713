// Watch dialogs: one single-line text dialog per watch, owned by the window while it runs.
#include "WatchDialog.h"

#include <optional>

#include <QInputDialog>
#include <QPointer>

#include "WatchNames.h"

namespace {

struct DialogText {
  const char* title;
  const char* prompt;
  const char* initial;
};

DialogText dialogText(WatchKind kind) {
  switch (kind) {
  case WatchKind::caglioti:
    return {"Watch Caglioti", "Caglioti function parameters (U, V, W, a, b and c)", "U,V,W,a,b,c"};
  case WatchKind::polynomial:
    return {"Watch polynomial", "Polynomial function coefficients", "ax,bx,cx,dx"};
  case WatchKind::polynomialTan:
    return {"Watch polynomial tan", "Polynomial of tangent function coefficients", "ax,bx,cx,dx"};
  case WatchKind::lognormal:
    // As the size models read them: mu the mean of ln D, sigma its standard deviation.
    return {"Watch lognormal", "Lognormal parameters (mu, sigma: mean and standard deviation of ln D)", "mu,sigma"};
  case WatchKind::gamma:
    return {"Watch gamma", "Gamma parameters (mean, shape)", "mu,k"};
  case WatchKind::delta:
    return {"Watch delta", "Delta parameter (size)", "size"};
  }
  return {"", "", ""};
}

// The accepted text, or nothing when the dialog was cancelled.
std::optional<QString> ask(QWidget* parent, const DialogText& text) {
  QPointer<QInputDialog> dialog = new QInputDialog(parent);
  dialog->setObjectName(QStringLiteral("watchDialog"));
  dialog->setInputMode(QInputDialog::TextInput);
  dialog->setWindowTitle(QString::fromLatin1(text.title));
  dialog->setLabelText(QString::fromLatin1(text.prompt));
  dialog->setTextValue(QString::fromLatin1(text.initial));
  const bool accepted = dialog->exec() == QDialog::Accepted;
  if (!dialog) return std::nullopt;  // the window went while the dialog ran
  const QString value = dialog->textValue();
  delete dialog;
  if (!accepted) return std::nullopt;
  return value;
}

}  // namespace

QString askWatchedParameter(QWidget* parent) {
  return ask(parent, {"Watch parameter", "Enter the name of the parameter", ""}).value_or(QString()).trimmed();
}

QString askWatchList(QWidget* parent, WatchKind kind) {
  for (;;) {
    const std::optional<QString> list = ask(parent, dialogText(kind));
    if (!list || list->isEmpty()) return QString();
    if (watchNameCountFits(kind, int(watchNames(*list).size()))) return *list;
  }
}
