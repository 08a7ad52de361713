// One fit object: evaluation, residuals, derivatives, sums and output files.
#include "minObj/CMinObj.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "CData.h"
#include "CException.h"
#include "CParameter.h"
#include "CVectorCOW.h"
#include "IFunction.h"
#include "minObj/CMinObjList.h"
#include "IImporter.h"
#include "ImportProblem.h"
#include "FormatText.h"
#include "AtomicFile.h"

namespace {

// Terms below this size are summed apart so that many small ones are not lost against large ones.
constexpr double kSmallTerm = 0.01;

// Output files are for the session's owner and whoever may read the session folder.
constexpr unsigned kOutputFileMode = 0644;

// message, then the importer's own reason for the failure where it gave one.
std::string withImportProblem(std::string message) {
  const std::string reason = takeImportProblem();
  if (!reason.empty()) message += ": " + reason;
  return message;
}

// Puts a parameter back at its value when the scope ends, or earlier with now().
class ValueRestorer {
public:
  ValueRestorer(CParameter* p, double v) : p(p), v(v) {}
  ~ValueRestorer() { now(); }
  ValueRestorer(const ValueRestorer&) = delete;
  ValueRestorer& operator=(const ValueRestorer&) = delete;
  void now() {
    if (p) p->forceValue(v);
    p = nullptr;
  }

private:
  CParameter* p;
  double v;
};

}  // namespace

void DerivativeMatrix::resize(int nrRows, int nrColumns) {
  rows = nrRows;
  columns = nrColumns;
  cells.assign(static_cast<std::size_t>(rows) * columns, 0.0);
}

CMinObj::CMinObj() = default;

CMinObj::~CMinObj() { releaseModel(); }

void CMinObj::releaseModel() {
  if (model) model->release();
  model = nullptr;
  evaluator = nullptr;
}

void CMinObj::load(std::unique_ptr<IImporter> newImporter, const char* newPath, const char* space,
                   const char* options) {
  data.reset();
  fit.reset();
  importer = std::move(newImporter);
  path = newPath;
  CData* loaded = nullptr;
  takeImportProblem();  // a reason left by an earlier call is not this call's
  int result = importer->load(path.c_str(), space, options, 0.0, &loaded);
  data.reset(loaded);  // adopt at once, also what a failing importer left behind
  if (result != 0 || !data) {
    data.reset();
    throw CException(kMinObjSource, __LINE__, withImportProblem("Error while loading file " + path));
  }
}

int CMinObj::bind(IFunction* newModel) {
  releaseModel();
  if (!newModel || newModel->getCallType() != CallF) return -1;
  auto* y = dynamic_cast<IFunctionY*>(newModel);
  if (!y) return -1;
  if (!data || newModel->getDataKind() != data->getType()) return -2;
  newModel->addRef();
  model = newModel;
  evaluator = y;
  return 0;
}

int CMinObj::getNrPoints() const { return data ? data->getNrPoints() : 0; }

void CMinObj::prepare() {
  int n = getNrPoints();
  if (model) model->setNrPoints(n);
  if (n != calcSize || !vector) {
    calc.assign(n, 0.0);
    vector = std::make_unique<CVectorCOW>(n);
    calcSize = n;
  }
}

void CMinObj::ensurePrepared() {
  if (!vector || calcSize != getNrPoints()) prepare();
}

void CMinObj::excludeRange(double a, double b) {
  if (data) data->setExcludedRegion(a, b, 1);
}

void CMinObj::evalInto(double* dest, bool remember) {
  ensurePrepared();
  int n = getNrPoints();
  if (!evaluator) {
    // An unbound object describes nothing: its curve is zero.
    std::fill(dest, dest + n, 0.0);
    return;
  }
  if (serveLastCurve(dest, n)) return;
  vector->setExternal(dest, n);
  evaluator->eval(*vector, data.get());
  // A cached model hands its result over by sharing instead of writing into dest.
  const double* result = (*vector)(0);
  if (n > 0 && result != dest) {
    for (int i = 0; i < n; ++i) dest[i] = vector->get(i);
  }
  if (reuse && list && remember) {
    lastValues.swap(currentValues);
    lastCurve.assign(dest, dest + n);
    lastModelEvals = model->getNrEvals();
  } else {
    lastModelEvals = -1;
  }
}

bool CMinObj::serveLastCurve(double* dest, int n) {
  if (!reuse || !list) return false;
  currentValues.clear();
  for (const auto& p : list->parameters) currentValues.push_back(p->getValue());
  // Bit for bit: a value that differs only in the sign of a zero is another value.
  const bool same = lastModelEvals == model->getNrEvals() && static_cast<int>(lastCurve.size()) == n &&
                    lastValues.size() == currentValues.size() &&
                    (currentValues.empty() ||
                     std::memcmp(lastValues.data(), currentValues.data(), currentValues.size() * sizeof(double)) == 0);
  if (!same) return false;
  std::copy(lastCurve.begin(), lastCurve.end(), dest);
  return true;
}

double CMinObj::sigmaAt(int i) const {
  // An importer that gives no weights leaves every point weighted 1.
  return data->getWeights() ? data->getWeight(i) : 1.0;
}

void CMinObj::residuals(double* ycalc0, double* r) {
  evalInto(ycalc0);
  int n = getNrPoints();
  for (int i = 0; i < n; ++i) {
    double sigma = sigmaAt(i);
    r[i] = sigma != 0.0 ? (ycalc0[i] - data->getValue(i)) / sigma : 0.0;
  }
}

double CMinObj::defaultStep() const { return step != 0.0 ? step : kDefaultStep; }

bool CMinObj::jacobian(DerivativeMatrix& matrix, const double* ycalc0, const AbandonCheck& abandon) {
  if (!list) return true;
  int n = getNrPoints();
  int j = 0;
  for (const auto& owned : list->parameters) {
    CParameter* p = owned.get();
    if (p->isFixed() || p->isReference()) continue;
    if (j >= matrix.getRows()) break;
    if (abandoned(abandon)) return false;  // before p moves: every parameter is at its value
    double* row = matrix.row(j++);

    double v = p->getValue();
    ValueRestorer restore(p, v);  // back at v whatever the evaluation does
    double s = p->getStep();
    if (s == kUnset || s == -kUnset || s == 0.0) s = defaultStep();
    double target = std::fabs(v) > kRelativeStepThreshold ? (1.0 + s) * v : v + s;
    p->setValue(target);
    // At a limit the halfway rule moves less than asked; divide by what really moved.
    double h = p->getValue() - v;
    if (h == 0.0) {
      // A value sitting on the limit it would cross: difference towards the other side.
      p->setValue(v - (target - v));
      h = p->getValue() - v;
    }
    if (h != 0.0) evalAtDerivativePoint(row, n);
    restore.now();

    for (int i = 0; i < n; ++i) {
      double sigma = sigmaAt(i);
      row[i] = (h != 0.0 && sigma != 0.0) ? (row[i] - ycalc0[i]) / (sigma * h) : 0.0;
    }
  }
  return true;
}

void CMinObj::evalAtDerivativePoint(double* row, int n) {
  try {
    evalInto(row, false);  // a derivative point is never the last curve
  } catch (const CException& e) {
    // A point the model cannot compute gives no derivative: the damped solve then fails and the
    // damping rises, as for a trial that is not finite.
    std::printf("Varn> derivative not computed: %s\n", e.getMessage().c_str());
    std::fill(row, row + n, std::numeric_limits<double>::quiet_NaN());
  }
}

double CMinObj::term(double ycalc, double y, double sigma) const {
  double d = ycalc - y;
  if (mighell) return d * d / (sigma * sigma + 1.0);
  if (sigma == 0.0) return 0.0;
  double w = d / sigma;
  return w * w;
}

double CMinObj::wss() {
  ensurePrepared();
  evalInto(calc.data());
  int n = getNrPoints();
  double small = 0.0;
  double large = 0.0;
  for (int i = 0; i < n; ++i) {
    double t = term(calc[i], data->getValue(i), sigmaAt(i));
    if (t < kSmallTerm)
      small += t;
    else
      large += t;
  }
  return large + small;
}

void CMinObj::updateFit() {
  if (!data) return;
  // A fresh array each time: a data set frees its own values, so the old curve cannot hand its
  // array on without a double release.
  auto values = std::make_unique<double[]>(std::max(getNrPoints(), 1));
  evalInto(values.get());
  fit = std::make_unique<CData>(*data);
  fit->setValues(values.release());  // the fit data set owns the array now
}

double CMinObj::fitWss() {
  if (!fit) return 0.0;
  int n = getNrPoints();
  double sum = 0.0;
  for (int i = 0; i < n; ++i) sum += term(fit->getValue(i), data->getValue(i), sigmaAt(i));
  return sum;
}

double CMinObj::fitSs() {
  if (!fit) return 0.0;
  int n = getNrPoints();
  double sum = 0.0;
  for (int i = 0; i < n; ++i) {
    double d = fit->getValue(i) - data->getValue(i);
    sum += d * d;
  }
  return sum;
}

double CMinObj::wsq() {
  if (!data) return 0.0;
  int n = getNrPoints();
  double sum = 0.0;
  for (int i = 0; i < n; ++i) {
    double sigma = sigmaAt(i);
    if (sigma == 0.0) continue;
    double w = data->getValue(i) / sigma;
    sum += w * w;
  }
  return sum;
}

void CMinObj::writeOutput(const char* outPath) {
  if (!data) return;
  if (!fit) updateFit();
  // Written beside the target and renamed over it: a reader never sees half a file.
  takeImportProblem();
  if (fileOut && importer &&
      !replaceFileThrough(outPath, [&](const std::string& temp) { return importer->save(temp.c_str(), fit.get()) == 0; },
                          kOutputFileMode))
    throw CException(kMinObjSource, __LINE__, withImportProblem(std::string("Error while saving ") + outPath));
  if (fileFit) writeFitFile(std::string(outPath) + ".fit");
}

void CMinObj::writeFitFile(const std::string& fitPath) const {
  std::string text;
  int n = getNrPoints();
  double runningSum = 0.0;
  for (int i = 0; i < n; ++i) {
    double y = data->getValue(i);
    double yfit = fit->getValue(i);
    double d = y - yfit;
    runningSum += d * d;
    text += formatText("%e\t%e\t%e\t%e\t%e\n", data->getPoint(i)[0], y, yfit, d, runningSum);
  }
  if (!replaceFileAtomically(fitPath, text, kOutputFileMode)) std::printf("cannot write file: %s\n", fitPath.c_str());
}
