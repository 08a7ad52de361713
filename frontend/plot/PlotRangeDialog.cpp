// The small form in which a user types an axis range and its tick count.
#include "PlotRangeDialog.h"

#include <QDialogButtonBox>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QIntValidator>
#include <QLineEdit>

namespace {

// Validators read the same notation that QString::toDouble writes back, whatever the locale.
QLineEdit* numberEdit(QWidget* parent, QValidator* validator) {
  auto* edit = new QLineEdit(parent);
  validator->setLocale(QLocale::c());
  edit->setValidator(validator);
  return edit;
}

}  // namespace

PlotRangeDialog::PlotRangeDialog(QWidget* parent) : QDialog(parent) {
  fromEdit = numberEdit(this, new QDoubleValidator(this));
  toEdit = numberEdit(this, new QDoubleValidator(this));
  // Ticks accept whole numbers from -20 to 20; half-typed text such as "-" is still allowed while
  // editing and reaches ticks() as it stands.
  ticksEdit = numberEdit(this, new QIntValidator(-20, 20, this));
  // The names let the fields be looked up with findChild.
  fromEdit->setObjectName(QStringLiteral("from"));
  toEdit->setObjectName(QStringLiteral("to"));
  ticksEdit->setObjectName(QStringLiteral("ticks"));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* form = new QFormLayout(this);
  form->addRow(QStringLiteral("From"), fromEdit);
  form->addRow(QStringLiteral("To"), toEdit);
  form->addRow(QStringLiteral("Scale ticks"), ticksEdit);
  form->addRow(buttons);
}

void PlotRangeDialog::setValues(double from, double to, int ticks) {
  // Six significant digits round the value: 1234567 shows as "1.23457e+06", so reading the field
  // back gives the rounded number.
  fromEdit->setText(QString::number(from, 'g', 6));
  toEdit->setText(QString::number(to, 'g', 6));
  ticksEdit->setText(QString::number(ticks));
}

double PlotRangeDialog::from() const { return fromEdit->text().toDouble(); }

double PlotRangeDialog::to() const { return toEdit->text().toDouble(); }

int PlotRangeDialog::ticks() const { return ticksEdit->text().toInt(); }
