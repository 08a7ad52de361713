// The weights, smoothing, cache key, shape and write-back shared by the point-by-point size
// components.
#include "PointDistributionModel.h"

#include "AtomicFile.h"
#include "CBrowser.h"
#include "CException.h"
#include "CParameter.h"
#include "CrystalShapes.h"
#include "IParameterManager.h"
#include "OwnerView.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

namespace varn {
namespace {

// rw-r--r--, for a file that does not exist yet.
constexpr unsigned kNewFileMode = 0644;

// The permissions a rewritten file keeps: its own when it exists.
unsigned modeOf(const std::string& path) {
  struct stat st {};
  // Only the permission bits are kept, so a rewritten file keeps rwx for owner, group and others
  // as before.
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : kNewFileMode;
}

// The same file: one inode, or one path when either does not exist.
bool sameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  // equivalent reports an error when either path does not exist; the fallback then compares
  // normalised paths, so "d/./f" matches "d/f".
  const bool same = std::filesystem::equivalent(a, b, ec);
  if (!ec) return same;
  return std::filesystem::path(a).lexically_normal() == std::filesystem::path(b).lexically_normal();
}

// Only these shapes depend on the reflection's direction; the sphere does not.
bool needsDirection(int code) {
  return code == kShapeCube || code == kShapeTetrahedron || code == kShapeOctahedron;
}

}  // namespace

CPointDistributionModel::CPointDistributionModel(const char* className, const char* scriptName, int version)
    : className_(className), scriptName_(scriptName), version_(version) {}

// The output file is written first, then the input file is overwritten; with no output name, only
// the input is written.
CPointDistributionModel::~CPointDistributionModel() {
  printTrace(className_, version_);
  // A job that failed, or never used the weights, leaves the user's file alone.
  if (!jobEnded_ || !computed_) return;
  if (!outName.empty()) saveDistribution(outName);
  saveDistribution(inputName);
}

void CPointDistributionModel::onJobEnded(const std::vector<std::string>& dataFiles) {
  jobEnded_ = true;
  dataFiles_ = dataFiles;
}

bool CPointDistributionModel::isDataFile(const std::string& path) const {
  for (const std::string& data : dataFiles_) {
    if (sameFile(path, data)) return true;
  }
  return false;
}

void CPointDistributionModel::addWeight(const std::string& name, const DistributionPoint& point) {
  // A model without a parameter manager throws here, before any weight exists.
  if (paramMgr == nullptr) THROW_CEXCEPTION("%s: no parameter manager to create its weights", scriptName_);
  CParameter* weight = paramMgr->newParameter(name.c_str());
  weight->setValue(point.weight);
  if (!point.refine) weight->setFixed();
  addParam(weight);
  weight->setHardwareMin(0.0);
  // sizes grows in step with the parameters, so parameter k is always the weight of sizes[k].
  sizes.push_back(point.size);
}

void CPointDistributionModel::setUpCache() {
  // The key holds N weights and three direction values, and the cache holds two keys: for 100
  // points, a key of 103 and a cache size of 206.
  const int keyLength = static_cast<int>(sizes.size()) + 3;
  cacheKey_.assign(keyLength, 0.0);
  nrCacheParam = keyLength;
  cacheSize = 2 * keyLength;
  weights.assign(sizes.size(), 0.0);
  // Spheres do not depend on the reflection: the whole-pattern model evaluates them once a phase.
  isotropic = !needsDirection(domainCode);
}

void CPointDistributionModel::getCacheParams(double*& key) {
  const int n = static_cast<int>(sizes.size());
  for (int k = 0; k < n; ++k) cacheKey_[k] = getParameter(k)->getValue();
  const IOwnerView* view = ownerViewOf(owner);
  const CPeak* peak = view ? view->getCurrentPeak() : nullptr;
  // Zeroed each call, so a sphere, or a call with no current peak, keys on the weights alone.
  cacheKey_[n] = cacheKey_[n + 1] = cacheKey_[n + 2] = 0.0;
  if (needsDirection(domainCode) && peak != nullptr) {
    const SortedIndices sorted = sortIndices(peak->h, peak->k, peak->l);
    const double length = std::sqrt(peak->h * peak->h + peak->k * peak->k + peak->l * peak->l);
    // Dividing by |hkl| keys on direction only, so multiples of one reflection share a result; 000
    // leaves the zeros.
    if (length > 0.0) {
      cacheKey_[n] = sorted.hmax / length;
      cacheKey_[n + 1] = sorted.hmid / length;
      cacheKey_[n + 2] = sorted.hmin / length;
    }
  }
  key = cacheKey_.data();
}

void CPointDistributionModel::selectShape() {
  double kFactor = 1.0;
  if (needsDirection(domainCode)) {
    const IOwnerView* view = ownerViewOf(owner);
    const CPeak* peak = view ? view->getCurrentPeak() : nullptr;
    // A directional shape cannot fall back to a sphere: without a reflection the computation
    // stops.
    if (peak == nullptr) {
      THROW_CEXCEPTION("%s: a %s needs the current reflection: attach the model to a whole-pattern model "
                       "with convolveFourier", scriptName_, domainShapeName(domainCode));
    }
    const SortedIndices sorted = sortIndices(peak->h, peak->k, peak->l);
    getShapeCoefficients(domainCode, sorted.hmax, sorted.hmid, sorted.hmin, H, &ext, &kFactor);
    return;
  }
  // Shapes that are neither directional nor a sphere are computed as a sphere, with a message.
  if (domainCode != kShapeSphere) std::printf("%s: not implemented yet. Sphere is forced!!\n", scriptName_);
  getShapeCoefficients(kShapeSphere, 1.0, 0.0, 0.0, H, &ext, &kFactor);
}

void CPointDistributionModel::readWeights() {
  for (size_t k = 0; k < weights.size(); ++k) weights[k] = getParameter(static_cast<int>(k))->getValue();
}

void CPointDistributionModel::storeWeights() {
  for (size_t k = 0; k < weights.size(); ++k) {
    CParameter* p = getParameter(static_cast<int>(k));
    // Only values that differ are set, so parameters the smoothing left alone are not touched.
    if (p->getValue() != weights[k]) p->setValue(weights[k]);
  }
}

void CPointDistributionModel::compute(CVectorCOW& c, CVectorCOW& s, CBrowser* b) {
  const int n = b->getNrPoints();
  for (int i = 0; i < n; ++i) s[i] = 0.0;
  selectShape();
  // The smoothed weights go back into the parameters, so refinement continues from them; they are
  // then read again below because prepareWeights may rescale the parameters.
  if (smoothing) {
    readWeights();
    smooth();
    storeWeights();
  }
  readWeights();
  prepareWeights();
  // A NaN norm fails the isfinite test, and a zero or negative one fails the second test.
  if (!std::isfinite(norm) || norm <= 0.0) {
    THROW_CEXCEPTION("%s: the volume weight of the distribution is %g: give at least one point a positive "
                     "weight", scriptName_, norm);
  }
  // Set only after the norm passed, so a distribution without positive volume weight is never
  // written back.
  computed_ = true;
  const double largest = sizes.back();
  for (int i = 0; i < n; ++i) {
    const double L = b->getPoint(i)[0];
    // The first point gets 1 whatever its L; points beyond the largest size get 0.
    if (i == 0) {
      c[i] = 1.0;
    } else {
      c[i] = L > largest ? 0.0 : coefficient(L);
    }
  }
}

void CPointDistributionModel::saveDistribution(const std::string& path) const {
  // A file the job loaded as data is never overwritten, even when it is the input or output name.
  if (isDataFile(path)) {
    std::printf("%s : %s was loaded as data and is not rewritten\n", className_, path.c_str());
    return;
  }
  std::vector<SavedPoint> points;
  for (size_t k = 0; k < sizes.size(); ++k) {
    CParameter* p = getParameter(static_cast<int>(k));
    points.push_back({sizes[k], p->getValue(), p->isNotFixed() != 0, p->getErr()});
  }
  const std::string text = formatDistribution(points);
  // An empty text, meaning the weights cannot be normalised, is never written; the file stays as
  // it was.
  if (text.empty() || !replaceFileAtomically(path, text, modeOf(path))) {
    std::printf("%s : Error saving distribution in %s\n", className_, path.c_str());
  }
}

}  // namespace varn
