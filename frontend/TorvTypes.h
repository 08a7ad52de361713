// The values the front end keeps of a job: refined parameters as the kernel sent them and the
// curves of the fit objects, shared by the history, the views, the highlighter and the downloads.
#pragma once

#include <QMetaType>
#include <QString>
#include <QVector>

// One refined parameter, copied from the kernel's 40-byte parameter record.
struct Parameter {
  QString name;
  double value = 0;
  double min = 0;
  double max = 0;
  double esd = 0;
  unsigned char fixed = 0;  // non-zero for fixed and expression-defined parameters
};

// The curves of one fit object at one step, all of one length.
struct MinObj {
  QVector<double> x;
  QVector<double> fit;
  QVector<double> data;
};

namespace Torv {
using ParametersVector = QVector<Parameter>;
using MinObjects = QVector<MinObj>;
}  // namespace Torv

// The kernel's bounds for a parameter without limits (single-precision largest value).
inline constexpr double kUnsetUpperLimit = 3.4028234663852886e38;
inline constexpr double kUnsetLowerLimit = -3.4028234663852886e38;

Q_DECLARE_METATYPE(Parameter)
Q_DECLARE_METATYPE(Torv::ParametersVector)
Q_DECLARE_METATYPE(Torv::MinObjects)
