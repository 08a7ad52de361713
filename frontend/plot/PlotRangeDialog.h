// The small form in which a user types an axis range and its tick count.
#pragma once

#include <QDialog>

class QLineEdit;

class PlotRangeDialog : public QDialog {
  Q_OBJECT
public:
  explicit PlotRangeDialog(QWidget* parent = nullptr);

  // Fills the fields: the ends in 'g' notation with 6 significant digits, ticks in decimal.
  void setValues(double from, double to, int ticks);
  // The fields as numbers; a field that is not a number (or not an int) reads as 0.
  double from() const;
  double to() const;
  int ticks() const;

private:
  QLineEdit* fromEdit;
  QLineEdit* toEdit;
  QLineEdit* ticksEdit;
};
