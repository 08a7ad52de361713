// The minimiser's iteration loop, its reports and the covariance at the end of every run.
#include "minimiser/CMinimiser.h"

#include <cmath>
#include <limits>
#include <cstdio>
#include <cstring>
#include <ostream>

#include <gsl/gsl_errno.h>

#include "CException.h"
#include "CParameter.h"
#include "FormatText.h"

#include "minimiser/Covariance.h"
#include "server/ProgressBlock.h"

IFitProblem::~IFitProblem() = default;
IMinimiserHost::~IMinimiserHost() = default;

namespace {
const char* const kStepLine = "Varn> iter %d: wss = %15f (converged: %d, lambda: %15f)\n";
const char* const kNoFreeParameterText = "No free parameter: every parameter is fixed or defined by an expression";

void send(IMinimiserHost* host, const progress::Texts& texts) {
  for (const std::string& t : texts) host->sendText("%s", t.c_str());
}
}  // namespace

CMinimiser::CMinimiser(IFitProblem* problem) : problem(problem) {}

void CMinimiser::init() {
  damping.reset();
  iterations = 0;
  {
    std::lock_guard<std::mutex> lock(snapshotLock);
    snapshot.reset();
    snapshotLength = 0;
  }
  problem->prepare();
  nprm = problem->parameterCount();
  nobs = problem->observationCount();
  nfit = problem->freeCount();
  normal.resize(nfit);
  savedNormal.resize(nfit);
  gradient.resize(nfit);
  step.resize(nfit);
  bestValues.resize(nfit);
  baseValues.resize(nfit);
  dampingFactor = kInitialDampingFactor;
  converged = 0;
  wss = problem->evalWss();
  std::printf("Varn> Initial wss = %f \n", wss);
  if (!std::isfinite(wss))
    throw CException(__FILE__, __LINE__, "the weighted sum of squares at the start values is %g: nothing to refine from", wss);
  bestWss = wss;
  improved = stopped = false;
  readFreeValues(bestValues);
  storeSnapshot();
}

int CMinimiser::run(int count, IMinimiserHost* host) {
  pollMessages(host);  // a stop posted between runs is not meant for this one
  sendStatus(host, progress::kStartMin);
  if (count < 0) {
    sendError(host, "Number of iterations must be positive");
    return 0;
  }
  if (nprm < 1) {
    sendError(host, "Number of parameters is zero");
    return kNothingToRefine;
  }
  if (nfit < 1) {
    sendError(host, kNoFreeParameterText);
    return kNothingToRefine;
  }
  send(host, progress::nfitReport(nfit));
  if (nobs < nfit) {
    sendError(host, "Number of observations < number of parameters: indeterminate");
    return kIndeterminate;
  }
  dof = nobs - nfit;
  sendStatus(host, progress::kStartIter);

  try {
    return iterate(count, host);
  } catch (...) {
    keepBestPoint();  // a job that ends here keeps the best point reached
    throw;
  }
}

int CMinimiser::iterate(int count, IMinimiserHost* host) {
  int counted = 0;
  while (counted < count && !stopped) {
    sendStatus(host, progress::kIteration);
    storeSnapshot();
    if (pollMessages(host)) return counted;

    // Before the iteration counts: a stop during the long derivative pass leaves the counter, the
    // damping and the values as a stop just before it, and this start's snapshot shows them.
    if (!buildNormalEquations(host)) return counted;
    damping.beginIteration(iterations);
    iterations += 1;
    savedNormal.copyFrom(normal);
    readFreeValues(baseValues);
    readFreeValues(bestValues);

    if (runTrials(host) == TrialEnd::stop) {
      keepBestPoint();  // never leave a rejected trial behind
      storeSnapshot();  // and show the curve of the values kept
      return counted;
    }
    if (improved && !stopped) counted += 1;
    keepBestPoint();
  }

  // stopped is set by the convergence test, or by the damping growing past its limit: then no
  // damped step down to a short one along the gradient lowers the sum, so the fit is at its
  // minimum as far as this method can tell, and that ends it as converged too.
  const char* ending = stopped ? progress::kConvergenceReached : progress::kCountReached;
  stopped = false;
  storeSnapshot();  // the curve of the values kept, not of the last trial
  std::printf(kStepLine, iterations, wss, converged, damping.lambda);
  reportEndOfRun(host, counted, ending);
  if (!computeEsds(host)) return counted;  // stopped: like any stop, no end of the run follows
  if (dof >= 1) reportFinalStatistics(host);
  sendStatus(host, progress::kEndMin);
  return counted;
}

CMinimiser::TrialEnd CMinimiser::runTrials(IMinimiserHost* host) {
  for (;;) {
    improved = stopped = false;
    if (pollMessages(host)) return abandonTrial();
    const bool solved = solveDamped(host);
    if (solved && !turboSearch(host)) return abandonTrial();
    if (solved && !rejectedAsNotFinite(host)) {
      if (wss < bestWss) {
        bestWss = wss;
        improved = true;
        for (int k = 0; k < nfit; ++k) bestValues[k] = baseValues[k] + turbo * step[k];
      }
      storeSnapshot();
      wss = problem->evalWss();
      ss = problem->getSs();
      const Statistics s = statisticsOf(wss, ss, problem->getWsq());
      std::printf(kStepLine, iterations, wss, converged, damping.lambda);
      reportStep(host, s);
    }
    if (!stopped) {
      if (improved) return TrialEnd::improved;
      stopped = damping.reject();
    }
    if (improved || stopped) return improved ? TrialEnd::improved : TrialEnd::rejected;
  }
}

bool CMinimiser::solveDamped(IMinimiserHost* host) {
  dampingTerm = dampingFactor * damping.lambda;
  normal.copyFrom(savedNormal);
  for (int k = 0; k < nfit; ++k) {
    step[k] = -gradient[k];
    normal.at(k, k) = (1.0 + damping.lambda) * savedNormal.at(k, k) + dampingTerm;
  }
  if (normal.factorCholesky() != 0) {
    std::printf("Varn> Cholesky decomposition failed\n");
    sendError(host, "Cholesky decomposition failed");
    return false;
  }
  normal.solveCholesky(step.data());
  return true;
}

CMinimiser::TrialEnd CMinimiser::abandonTrial() {
  // The caller puts the best point back; no convergence of the abandoned trial's step.
  improved = stopped = false;
  return TrialEnd::stop;
}

void CMinimiser::keepBestPoint() {
  // The wss goes with the values: every report after this one is of the point kept, not of
  // the last (perhaps rejected) trial.
  setFreeValues(bestValues);
  wss = bestWss;
}

bool CMinimiser::rejectedAsNotFinite(IMinimiserHost* host) {
  if (std::isfinite(wss)) return false;
  // Not a fit to report: back to the point kept, the base of every trial, and the damping rises
  // as for a worse point.
  const std::string why = trialFailure.empty() ? formatText("wss = %g", wss) : trialFailure;
  std::printf("Varn> trial rejected, not finite: %s\n", why.c_str());
  sendError(host, ("Trial rejected, not finite: " + why).c_str());
  keepBestPoint();
  improved = stopped = false;
  return true;
}

double CMinimiser::trialWss() {
  try {
    return problem->evalWss();
  } catch (const CException& e) {
    // A point where the model cannot be computed (a cell without volume, ...) is no fit.
    trialFailure = e.getMessage();
    return std::numeric_limits<double>::quiet_NaN();
  }
}

bool CMinimiser::buildNormalEquations(IMinimiserHost* host) {
  normal.zero();
  gradient.zero();
  return problem->accumulate(normal.data(), gradient.data(), [this, host] { return pollMessages(host) != 0; });
}

bool CMinimiser::turboSearch(IMinimiserHost* host) {
  trialFailure.clear();
  int t = 1;
  double previous = bestWss;
  for (;;) {
    converged = 0;
    for (int k = 0; k < nfit; ++k) {
      problem->setFree(k, baseValues[k] + t * step[k]);
      if (std::fabs(step[k]) <= std::fabs(baseValues[k] * kConvergedStepRatio)) converged += 1;
    }
    if (converged == nfit) stopped = true;
    wss = trialWss();
    if (!(wss < previous)) break;
    previous = wss;
    t += 1;
    if (t >= kMaxTurbo) break;
    if (pollMessages(host)) return false;
  }
  if (t > 1) {
    if (pollMessages(host)) return false;
    std::printf("turbo %d\n", t);
    t -= 1;  // t is the first multiple that did not improve (or the cap)
    for (int k = 0; k < nfit; ++k) problem->setFree(k, baseValues[k] + t * step[k]);
    wss = trialWss();
  }
  turbo = t;
  return true;
}

CMinimiser::Statistics CMinimiser::statisticsOf(double wssNow, double ssNow, double wsqNow) const {
  Statistics s{wssNow, ssNow, wsqNow, 0.0, 0.0, 0.0};
  s.rwp = std::sqrt(wssNow / wsqNow);
  s.rexp = std::sqrt(dof / wsqNow);
  s.gof = s.rwp / s.rexp;
  return s;
}

void CMinimiser::readFreeValues(DoubleVector& out) {
  for (int k = 0; k < nfit; ++k) out[k] = problem->getFree(k);
}

void CMinimiser::setFreeValues(const DoubleVector& values) {
  for (int k = 0; k < nfit; ++k) problem->setFree(k, values[k]);
}

void CMinimiser::sendStatus(IMinimiserHost* host, const char* word) { send(host, progress::statusReport(word)); }

void CMinimiser::sendError(IMinimiserHost* host, const char* text) { send(host, progress::errorReport(text)); }

progress::Counters CMinimiser::counters() const { return {iterations, wss, converged, damping.lambda}; }

progress::Statistics CMinimiser::reportable(const Statistics& s) const {
  return {s.wss, s.ss, s.wsq, s.rwp, s.rexp, s.gof, dof, nobs, nprm, nfit};
}

void CMinimiser::reportStep(IMinimiserHost* host, const Statistics& s) {
  send(host, progress::stepReport(counters(), reportable(s)));
  host->sendParameters();
}

void CMinimiser::reportEndOfRun(IMinimiserHost* host, int counted, const char* ending) {
  send(host, progress::endOfRunReport(counters(), counted));
  host->sendParameters();
  send(host, progress::convergenceReport(ending));
  std::printf("%s\n", ending);
}

bool CMinimiser::computeEsds(IMinimiserHost* host) {
  if (!buildNormalEquations(host)) return false;
  const CovarianceDiagonal cov = invertDiagonal(normal);
  if (cov.status != GSL_SUCCESS) {
    // GSL's handler is off: a failed decomposition is a report, and the esds stay as they were.
    std::printf("Varn> covariance failed: %s\n", gsl_strerror(cov.status));
    sendError(host, formatText("Covariance failed: %s", gsl_strerror(cov.status)).c_str());
    return true;
  }
  if (cov.rank < nfit) {
    send(host, progress::rankReport(cov.rank, nfit));
  }
  for (int k = 0; k < nfit; ++k) {
    const double c = cov.diagonal[static_cast<size_t>(k)];
    double esd = std::sqrt(std::fabs(c));
    if (c < 0.0) {
      send(host, progress::parameterProblemReport(k, problem->freeName(k)));
      esd = kUnset;  // undefined: the pseudo-inverse diagonal is negative
    }
    problem->setFreeError(k, esd);
  }
  problem->updateReferenceErrors();
  return true;
}

void CMinimiser::reportFinalStatistics(IMinimiserHost* host) {
  problem->evalAll();
  wss = problem->getWss();
  ss = problem->getSs();
  const Statistics s = statisticsOf(wss, ss, problem->getWsq());
  send(host, progress::finalStatisticsReport(reportable(s)));
  std::printf("\nwss = %f ss = %f wsq = %f\nrwp: %lf%%\trexp: %lf%%\ngof: %f\n", s.wss, s.ss, s.wsq, s.rwp,
              s.rexp, s.gof);
  std::printf("dof: %d nobs: %d\nnprm: %d nfit: %d\n\n", dof, nobs, nprm, nfit);
}

int CMinimiser::pollMessages(IMinimiserHost* host) {
  int stop = 0;
  while (std::unique_ptr<SessionMessage> message = host->popMessage()) {
    if (message->type == SessionMessage::kStop) stop = 1;
    host->answerMessage(*message);
  }
  return stop;
}

void CMinimiser::storeSnapshot() {
  // A data request waits for the copy only, never for an evaluation of the models.
  problem->evalAll();
  std::lock_guard<std::mutex> lock(snapshotLock);
  if (!snapshot) {
    snapshotLength = problem->snapshotLength();
    snapshot = std::make_unique<double[]>(static_cast<size_t>(snapshotLength));
    problem->writeSnapshot(snapshot.get(), true);
  } else {
    problem->writeSnapshot(snapshot.get(), false);
  }
}

int CMinimiser::copySnapshot(double** out) {
  std::lock_guard<std::mutex> lock(snapshotLock);
  if (!snapshot) return 0;
  auto copy = std::make_unique<double[]>(static_cast<size_t>(snapshotLength));
  std::memcpy(copy.get(), snapshot.get(), sizeof(double) * static_cast<size_t>(snapshotLength));
  *out = copy.release();  // the caller delete[]s it
  return snapshotLength;
}

void CMinimiser::writeStatistics(std::ostream& out) {
  dof = nobs - nfit;
  if (dof < 1) return;
  problem->evalAll();
  wss = problem->getWss();
  const Statistics s = statisticsOf(wss, problem->getSs(), problem->getWsq());
  out << "Convergence wss = " << s.wss << " ss = " << s.ss << " wsq = " << s.wsq << '\n';
  out << "rwp: " << 100 * s.rwp << "%\trexp: " << 100 * s.rexp << "%\n";
  out << "gof: " << s.gof << '\n';
  out << "dof: " << dof << " nobs: " << nobs << '\n';
  out << "nprm: " << nprm << " nfit: " << nfit << '\n';
}
