// The session's fit-object list as the minimiser's least-squares problem.
#pragma once

#include <vector>

#include "minimiser/IFitProblem.h"

class CMinObjList;
class CParameter;

class MinObjListProblem : public IFitProblem {
public:
  // The list is not owned and must outlive the problem.
  explicit MinObjListProblem(CMinObjList* list);

  void prepare() override;
  int parameterCount() override;
  int freeCount() override;
  int observationCount() override;
  double getFree(int k) override;
  void setFree(int k, double x) override;
  void setFreeError(int k, double esd) override;
  std::string freeName(int k) override;
  void updateReferenceErrors() override;
  double evalWss() override;
  void evalAll() override;
  double getWss() override;
  double getSs() override;
  double getWsq() override;
  bool accumulate(double* normal, double* gradient, const AbandonCheck& abandon) override;
  int snapshotLength() override;
  void writeSnapshot(double* out, bool withData) override;

private:
  CMinObjList* list;
  std::vector<CParameter*> freeParameters;  // the free ones in the list's order
};
