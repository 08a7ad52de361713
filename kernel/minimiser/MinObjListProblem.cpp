// Free-parameter numbering and the DataSnapshot layout over the session's fit objects.
#include "minimiser/MinObjListProblem.h"

#include "CData.h"
#include "CParameter.h"
#include "minObj/CMinObjList.h"

MinObjListProblem::MinObjListProblem(CMinObjList* list) : list(list) {}

// The list is prepared first, then the free set is rebuilt: every parameter with neither the fixed
// nor the reference bit, in the list's order, whose position is the index k used by getFree,
// setFree and setFreeError.
void MinObjListProblem::prepare() {
  list->prepare();
  freeParameters.clear();
  for (const std::unique_ptr<CParameter>& p : list->parameters)
    if (!(p->flags & (CParameter::kFixedBit | CParameter::kReferenceBit))) freeParameters.push_back(p.get());
}

int MinObjListProblem::parameterCount() { return list->getNrParameters(); }
// This is the list's own count, while the accessors below index freeParameters, so every k the
// minimiser passes must stay below both.
int MinObjListProblem::freeCount() { return list->getNfit(); }
int MinObjListProblem::observationCount() { return list->getNobs(); }
double MinObjListProblem::getFree(int k) { return freeParameters[static_cast<size_t>(k)]->getValue(); }
void MinObjListProblem::setFree(int k, double x) { freeParameters[static_cast<size_t>(k)]->setValue(x); }
void MinObjListProblem::setFreeError(int k, double esd) { freeParameters[static_cast<size_t>(k)]->setErr(esd); }
std::string MinObjListProblem::freeName(int k) { return freeParameters[static_cast<size_t>(k)]->getName(); }

void MinObjListProblem::updateReferenceErrors() {
  for (const std::unique_ptr<CParameter>& p : list->parameters)
    if (p->isReference()) p->setErr(p->evalerror());
}

double MinObjListProblem::evalWss() { return list->evalWss(); }
void MinObjListProblem::evalAll() { list->evalAll(); }
double MinObjListProblem::getWss() { return list->getWss(); }
double MinObjListProblem::getSs() { return list->getSs(); }
double MinObjListProblem::getWsq() { return list->getWsq(); }
bool MinObjListProblem::accumulate(double* normal, double* gradient, const AbandonCheck& abandon) {
  return list->accumulate(normal, gradient, abandon);
}

// One double for the object count, then 3n + 1 per object: objects of 100 and 50 points give 1 +
// 301 + 151 = 453.
int MinObjListProblem::snapshotLength() {
  int length = 1;
  for (int k = 0; k < list->getNrObjects(); ++k) {
    const CData* data = list->getObject(k)->getData();
    length += 3 * (data ? data->getNrPoints() : 0) + 1;
  }
  return length;
}

void MinObjListProblem::writeSnapshot(double* out, bool withData) {
  // m, then per object: n, n abscissae, n observed values, n calculated values.
  const int m = list->getNrObjects();
  *out++ = m;
  for (int k = 0; k < m; ++k) {
    const CMinObj* object = list->getObject(k);
    const CData* data = object->getData();
    const CData* fit = object->getFit();
    const int n = data ? data->getNrPoints() : 0;
    *out++ = n;
    if (withData) {
      // The abscissa is the first coordinate of each point, read with a stride of getDim.
      for (int i = 0; i < n; ++i) out[i] = data->getPoints()[i * data->getDim()];
      for (int i = 0; i < n; ++i) out[n + i] = data->getValues()[i];
    }
    // Without withData this skips over the abscissae and observed values written earlier, so only
    // the calculated values change.
    out += 2 * n;
    // Zeros stand for the calculated curve when the object has no fit or its point count differs
    // from the data's.
    for (int i = 0; i < n; ++i) out[i] = fit && fit->getNrPoints() == n ? fit->getValues()[i] : 0.0;
    out += n;
  }
}
