// Levenberg-Marquardt refinement of a session's free parameters, with the "turbo" step
// multiplier search, the remembered-minimum damping schedule and the covariance esds.
#pragma once

#include <iosfwd>
#include <memory>
#include <mutex>
#include <string>

#include "minimiser/DampingSchedule.h"
#include "minimiser/DoubleVector.h"
#include "minimiser/IFitProblem.h"
#include "minimiser/IMinimiserHost.h"
#include "minimiser/PackedMatrix.h"
#include "server/ProgressBlock.h"

class CMinimiser {
public:
  // Run results besides the number of counted iterations.
  static constexpr int kNothingToRefine = -1;
  static constexpr int kIndeterminate = -2;

  static constexpr double kInitialDampingFactor = 1.2;
  static constexpr double kConvergedStepRatio = 2.5e-6;  // |step| <= |value| x this
  static constexpr int kMaxTurbo = 10;

  // The problem is not owned and must outlive the minimiser.
  explicit CMinimiser(IFitProblem* problem);
  CMinimiser(const CMinimiser&) = delete;
  CMinimiser& operator=(const CMinimiser&) = delete;

  void init();
  // Up to count improving iterations; the counted iterations, 0 for a negative count,
  // kNothingToRefine or kIndeterminate.
  int run(int count, IMinimiserHost* host);
  // 1 when a stop was among the queued messages.
  int pollMessages(IMinimiserHost* host);
  void storeSnapshot();
  // A new[] copy of the snapshot in *out and its length; 0 and nothing when there is none.
  int copySnapshot(double** out);
  void writeStatistics(std::ostream& out);

  double getWss() const { return wss; }
  int getIterations() const { return iterations; }
  double getLambda() const { return damping.lambda; }
  double getLambdaMin() const { return damping.lambdaMin; }

private:
  struct Statistics {
    double wss, ss, wsq, rwp, rexp, gof;
  };
  enum class TrialEnd { improved, rejected, stop };

  Statistics statisticsOf(double wssNow, double ssNow, double wsqNow) const;
  void readFreeValues(DoubleVector& out);
  void setFreeValues(const DoubleVector& values);
  // One iteration's damping trials; stop when a stop message arrived.
  int iterate(int count, IMinimiserHost* host);
  TrialEnd runTrials(IMinimiserHost* host);
  // A stop during the trial: nothing of it is kept.
  TrialEnd abandonTrial();
  // The free values and the wss back at the best point reached.
  void keepBestPoint();
  // After the turbo search: true when its point is not finite (or cannot be computed) and so
  // rejected, with the parameters back at the base point.
  bool rejectedAsNotFinite(IMinimiserHost* host);
  // The wss at the current values; NaN when the model throws there.
  double trialWss();
  bool solveDamped(IMinimiserHost* host);
  // The normal equations and gradient at the current values, answering the messages between
  // the model evaluations; false when a stop arrived, with the values unchanged.
  bool buildNormalEquations(IMinimiserHost* host);
  // false when a stop arrived between its evaluations.
  bool turboSearch(IMinimiserHost* host);
  void reportStep(IMinimiserHost* host, const Statistics& s);
  // ending: the end-of-run message, one of progress::kConvergenceReached and the like.
  void reportEndOfRun(IMinimiserHost* host, int counted, const char* ending);
  // false when a stop arrived during its derivative pass: the esds stay as they were.
  bool computeEsds(IMinimiserHost* host);
  void reportFinalStatistics(IMinimiserHost* host);
  void sendStatus(IMinimiserHost* host, const char* word);
  void sendError(IMinimiserHost* host, const char* text);
  progress::Counters counters() const;
  progress::Statistics reportable(const Statistics& s) const;

  IFitProblem* problem;
  int nprm = 0;
  int converged = 0;
  DampingSchedule damping;
  double ss = 0.0;
  double wss = 0.0;
  int iterations = 0;
  std::mutex snapshotLock;
  std::unique_ptr<double[]> snapshot;
  int snapshotLength = 0;
  int dof = 0;
  int nobs = 0;
  int nfit = 0;
  bool improved = false;
  bool stopped = false;
  double dampingFactor = kInitialDampingFactor;
  double bestWss = 0.0;
  double dampingTerm = 0.0;
  PackedMatrix normal;
  PackedMatrix savedNormal;
  DoubleVector gradient;
  DoubleVector step;
  DoubleVector baseValues;
  DoubleVector bestValues;
  int turbo = 1;  // step multiple applied by the last trial
  std::string trialFailure;  // why the model could not be computed at the last trial point
};
