// The program's one iteration history.
#include "History.h"

#include <QMetaType>

// The one definition of the history that the header declares extern. Callers index it as
// history[iteration][step].
QVector<QVector<IterationStep>> history;

// Both indices are bounds-checked in turn. The returned pointer points into the inner vector and
// is valid only until that vector or the outer one is resized.
IterationStep* historyStep(int iteration, int step) {
  if (iteration < 0 || iteration >= history.size()) return nullptr;
  QVector<IterationStep>& steps = history[iteration];
  if (step < 0 || step >= steps.size()) return nullptr;
  return &steps[step];
}

// The strings match the type names as they are written in the signal signatures, such as
// Torv::MinObjects in GetData::done.
void registerHistoryTypes() {
  qRegisterMetaType<Parameter>("Parameter");
  qRegisterMetaType<Torv::ParametersVector>("Torv::ParametersVector");
  qRegisterMetaType<Torv::MinObjects>("Torv::MinObjects");
}
