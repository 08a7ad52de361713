// The session's fit objects, owner of every parameter and the whole least-squares problem.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "IParameterManager.h"
#include "minObj/CMinObj.h"

class CMinObjList : public IParameterManager {
public:
  CMinObjList();
  ~CMinObjList() override;

  // Makes a parameter owned by the list and appends it to the fit order.
  CParameter* newParameter(const char* name) override;

  // Appends a fit object; the list owns it from now on.
  void addObject(std::unique_ptr<CMinObj> object);
  // Recounts the free parameters and the observations and sizes the derivative matrix; a fit
  // whose matrices would exceed the kernel's bound throws CException instead.
  void countFree();
  // The fit object at position k, or null past the end.
  CMinObj* getObject(int k) const;
  int getNrObjects() const { return static_cast<int>(objects.size()); }
  // Number of kept points of the other fit objects bound to model that differs from nrPoints,
  // or -1 when every such object agrees (a model serves one point count only).
  int conflictingPointCount(const IFunction* model, int nrPoints) const;

  // Before a run: fixes the point counts, recounts, and sizes every buffer.
  void prepare();
  double evalWss();
  void evalAll();
  double getWss();
  double getSs();
  double getWsq();
  // Adds every object's contribution to the packed lower triangle normal (row order) and to
  // gradient; the caller zeroes both. Asks abandon before every model evaluation; false when
  // abandoned, with the sums partial and every parameter back at its value.
  bool accumulate(double* normal, double* gradient, const AbandonCheck& abandon = {});
  // Output files of every object in the folder "out" beside its data file.
  void writeOutput();
  // The paths of the data files of the objects, in their order.
  std::vector<std::string> dataPaths() const;
  // Reuse of earlier results, by the fit objects and by the models bound to them (on by
  // default; the results are the same either way).
  void setReuse(bool on);

  int getNfit() const { return nfit; }
  int getNobs() const { return nobs; }
  int getMaxPoints() const { return maxPoints; }
  double getTotalWeight() const { return totalWeight; }
  int getNrParameters() const { return static_cast<int>(parameters.size()); }
  CParameter* getParameter(int i) const { return parameters[i].get(); }

private:
  void countObservations();
  void recountFree();
  void checkModelPointCounts() const;

  std::vector<std::unique_ptr<CMinObj>> objects;
  int nfit = 0;
  int nobs = 0;
  int maxPoints = 0;
  double totalWeight = 0.0;
  std::vector<double> ycalc;
  std::vector<double> residuals;
  DerivativeMatrix derivatives;
  int bufferSize = 0;
};
