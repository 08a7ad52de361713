// The fit-object list: parameter ownership, counts, sums, normal equations and output files.
#include "minObj/CMinObjList.h"

#include <filesystem>
#include <string>

#include "CData.h"
#include "CException.h"
#include "CParameter.h"
#include "EvaluationReuse.h"
#include "IFunction.h"
#include "minObj/FitSize.h"

CMinObjList::CMinObjList() = default;

// Fit objects (and with them the model references) go before the parameters they point at.
CMinObjList::~CMinObjList() { objects.clear(); }

// Parameters are appended, and their order here is the fit order: recountFree and each object's
// jacobian walk this vector in the same order, so row j of the derivative matrix belongs to the
// j-th free parameter.
CParameter* CMinObjList::newParameter(const char* name) {
  parameters.push_back(std::make_unique<CParameter>(name));
  return parameters.back().get();
}

// The totals are kept up to date as objects arrive; countObservations recomputes them from scratch
// before a run, once points may have been excluded.
void CMinObjList::addObject(std::unique_ptr<CMinObj> object) {
  object->setList(this);
  CData* data = object->getData();
  int n = object->getNrPoints();
  if (data) totalWeight += data->getTotalWeight();
  nobs += n;
  if (n > maxPoints) maxPoints = n;
  objects.push_back(std::move(object));
  recountFree();
}

// Counts the parameters that are neither fixed nor references, the same test jacobian uses to
// choose which parameters get a row.
void CMinObjList::recountFree() {
  nfit = 0;
  for (const auto& p : parameters) {
    if (!p->isFixed() && !p->isReference()) ++nfit;
  }
}

// The script may exclude points after loading; only the points kept now take part in the fit.
void CMinObjList::countObservations() {
  nobs = 0;
  maxPoints = 0;
  totalWeight = 0.0;
  for (const auto& object : objects) {
    int n = object->getNrPoints();
    nobs += n;
    if (n > maxPoints) maxPoints = n;
    if (const CData* data = object->getData()) {
      for (int i = 0; i < n; ++i) totalWeight += data->getValue(i);
    }
  }
}

// The order matters: both counts must be current before the bound check, and the check must come
// before resize so that an oversized fit throws without allocating nfit × maxPoints doubles.
void CMinObjList::countFree() {
  recountFree();
  countObservations();
  requireFitWithinBound(maxPoints, nfit);  // before the matrices of a fit too large are made
  derivatives.resize(nfit, maxPoints);
}

CMinObj* CMinObjList::getObject(int k) const {
  if (k < 0 || k >= static_cast<int>(objects.size())) return nullptr;
  return objects[k].get();
}

// Returns the first disagreeing count it finds: with a model bound to objects of 100 and 80
// points, a call with 100 gives 80, and a call with 80 gives 100.
int CMinObjList::conflictingPointCount(const IFunction* model, int nrPoints) const {
  for (const auto& object : objects) {
    if (object->getModel() == model && object->getNrPoints() != nrPoints) return object->getNrPoints();
  }
  return -1;
}

// A model sizes its buffers once, for the first count it is given.
void CMinObjList::checkModelPointCounts() const {
  for (const auto& object : objects) {
    IFunction* model = object->getModel();
    if (!model) continue;
    int other = conflictingPointCount(model, object->getNrPoints());
    if (other >= 0) {
      throw CException(kMinObjSource, __LINE__,
                       "one model is bound to data sets of different sizes (%d and %d points)",
                       object->getNrPoints(), other);
    }
    if (model->getNrPoints() != 0 && model->getNrPoints() != object->getNrPoints()) {
      throw CException(kMinObjSource, __LINE__, "the model was sized for %d points, its data set has %d",
                       model->getNrPoints(), object->getNrPoints());
    }
  }
}

void CMinObjList::prepare() {
  // Must run before the objects' prepare, which calls setNrPoints on each model and would
  // otherwise hide a model already sized for another count.
  checkModelPointCounts();
  for (const auto& object : objects) object->prepare();
  countFree();
  // Every buffer holds maxPoints values, so any object's n points fit; objects use only their
  // first n entries.
  if (maxPoints != bufferSize) {
    ycalc.assign(maxPoints, 0.0);
    residuals.assign(maxPoints, 0.0);
    bufferSize = maxPoints;
  }
}

double CMinObjList::evalWss() {
  double sum = 0.0;
  for (const auto& object : objects) sum += object->wss();
  return sum;
}

void CMinObjList::evalAll() {
  for (const auto& object : objects) object->updateFit();
}

double CMinObjList::getWss() {
  double sum = 0.0;
  for (const auto& object : objects) sum += object->fitWss();
  return sum;
}

double CMinObjList::getSs() {
  double sum = 0.0;
  for (const auto& object : objects) sum += object->fitSs();
  return sum;
}

double CMinObjList::getWsq() {
  double sum = 0.0;
  for (const auto& object : objects) sum += object->wsq();
  return sum;
}

bool CMinObjList::accumulate(double* normal, double* gradient, const AbandonCheck& abandon) {
  // Re-prepares when excluded points or changed parameter flags have left the buffers or the
  // matrix stale.
  if (bufferSize != maxPoints || derivatives.getRows() != nfit || derivatives.getColumns() != maxPoints)
    prepare();
  for (const auto& object : objects) {
    if (abandoned(abandon)) return false;
    // residuals evaluates the model into ycalc, which jacobian then uses as the base curve for its
    // differences, so these two calls must stay in this order.
    object->residuals(ycalc.data(), residuals.data());
    if (!object->jacobian(derivatives, ycalc.data(), abandon)) return false;
    int n = object->getNrPoints();
    for (int i = 0; i < n; ++i) {
      double r = residuals[i];
      for (int j = 0; j < nfit; ++j) {
        double jj = derivatives.row(j)[i];
        gradient[j] += jj * r;
        // Row j of the packed lower triangle starts at j(j+1)/2: for j = 2 it starts at 3 and
        // holds the entries (2,0), (2,1) and (2,2).
        double* packedRow = normal + static_cast<std::size_t>(j) * (j + 1) / 2;
        for (int k = 0; k <= j; ++k) packedRow[k] += derivatives.row(k)[i] * jj;
      }
    }
  }
  return true;
}

void CMinObjList::writeOutput() {
  for (const auto& object : objects) {
    // For example, data at "/s/a.dat" gives "/s/out/out_a.dat", and the object adds the ".fit"
    // file beside it.
    std::filesystem::path dataPath(object->getPath());
    std::filesystem::path outPath =
        dataPath.parent_path() / "out" / ("out_" + dataPath.filename().string());
    object->writeOutput(outPath.string().c_str());
  }
}

std::vector<std::string> CMinObjList::dataPaths() const {
  std::vector<std::string> paths;
  for (const auto& object : objects) paths.push_back(object->getPath());
  return paths;
}

void CMinObjList::setReuse(bool on) {
  for (const auto& object : objects) {
    object->setReuse(on);
    // Only models of the IFunctionF kind are sent the reuse request; the fit object's own curve
    // reuse is switched for every object.
    auto* model = dynamic_cast<IFunctionF*>(object->getModel());
    if (!model) continue;
    varn::ReuseRequest request;
    request.enabled = on ? 1 : 0;
    void* reply = nullptr;
    int length = 0;
    model->handleReq(&request, reply, length);
    delete[] static_cast<char*>(reply);  // a model that answers hands over a new[] block
  }
}
