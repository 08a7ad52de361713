// The least-squares problem as the minimiser sees it: free parameters numbered from 0, the
// weighted sums, the normal equations and the curves of the data snapshot.
#pragma once

#include <string>

#include "minimiser/AbandonCheck.h"

class IFitProblem {
public:
  virtual ~IFitProblem();

  // Sizes the work arrays and fixes the free-parameter numbering; called once by init.
  virtual void prepare() = 0;
  virtual int parameterCount() = 0;    // nprm: every parameter, free or not
  virtual int freeCount() = 0;         // nfit
  virtual int observationCount() = 0;  // nobs

  virtual double getFree(int k) = 0;
  // Moves free parameter k towards x; its limits may keep it from reaching x exactly.
  virtual void setFree(int k, double x) = 0;
  virtual void setFreeError(int k, double esd) = 0;
  virtual std::string freeName(int k) = 0;
  // Propagates the esds of the free parameters to the parameters defined by expressions.
  virtual void updateReferenceErrors() = 0;

  virtual double evalWss() = 0;  // evaluates every model
  virtual void evalAll() = 0;    // evaluates every model into its calculated curve
  virtual double getWss() = 0;   // sums over the calculated curves
  virtual double getSs() = 0;
  virtual double getWsq() = 0;
  // Adds J^T J (packed lower triangle) and J^T r, r = calculated - observed, weighted; asks
  // abandon before every model evaluation. false when abandoned: the sums are then partial,
  // the free parameters still at their values.
  virtual bool accumulate(double* normal, double* gradient, const AbandonCheck& abandon) = 0;

  // The data snapshot: its length in doubles, and its contents from the calculated curves;
  // withData also writes the counts, abscissae and observed values.
  virtual int snapshotLength() = 0;
  virtual void writeSnapshot(double* out, bool withData) = 0;
};
