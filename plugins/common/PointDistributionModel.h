// The common part of the size components whose distribution is a list of points with one
// refinable weight each: the weight parameters, the smoothing, the cache key, the per-reflection
// shape coefficients, and the distribution written back at the end of a job that ended normally.
// A derived class gives the smoothing order, what happens to freshly read weights, and C(L).
#pragma once

#include "ComponentFrame.h"
#include "IJobEndListener.h"
#include "PointDistribution.h"

#include <string>
#include <vector>

namespace varn {

class CPointDistributionModel : public IFTestCS, public IJobEndListener {
 public:
  // What the argument callback leaves for onInit.
  int domainCode = 0;
  std::string inputName;  // session path of the distribution file, written back at the end
  std::string outName;    // session path of the output file
  std::vector<DistributionPoint> filePoints;
  std::string baseName;   // prefix of the weight parameters' names, where the model names them so
  bool smoothing = false;

  int getDataKind() override { return 1; }
  void getCacheParams(double*& key) override;
  void compute(CVectorCOW& c, CVectorCOW& s, CBrowser* b) override;
  // The job ended normally: the distribution may be written back, except over a data file.
  void onJobEnded(const std::vector<std::string>& dataFiles) override;

 protected:
  // className and scriptName appear in the trace and the messages ("CBingrain", "Bingrain").
  CPointDistributionModel(const char* className, const char* scriptName, int version);
  // Prints the trace, then writes the distribution to outName and over inputName, provided the
  // job ended normally, the weights were used in a computation and can be normalised, and the
  // file is none the job loaded as data.
  ~CPointDistributionModel() override;

  // Creates one weight parameter per point through the parameter manager, named by name(k),
  // hardware minimum 0, fixed where the file says so; sets up the result cache.
  template <class Name>
  void createWeights(Name name) {
    for (size_t k = 0; k < filePoints.size(); ++k) addWeight(name(static_cast<int>(k)), filePoints[k]);
    setUpCache();
  }

  // The weights as the parameters hold them now.
  void readWeights();
  // Stores the working weights back into the parameters.
  void storeWeights();

  // Smooths the working weights in the model's order.
  virtual void smooth() = 0;
  // Called with the weights just read, before any coefficient: sets norm (the volume weight of
  // the whole distribution); a derived class may also rescale the weight parameters.
  virtual void prepareWeights() = 0;
  // C(L) for 0 < L <= the largest size, from sizes, weights, H, ext and norm.
  virtual double coefficient(double L) const = 0;

  std::vector<double> sizes;
  std::vector<double> weights;  // working copy
  double H[4] = {1.0, -1.5, 0.0, 0.5};
  double ext = 1.0;
  double norm = 0.0;

 private:
  void addWeight(const std::string& name, const DistributionPoint& point);
  void setUpCache();
  void selectShape();
  bool isDataFile(const std::string& path) const;
  void saveDistribution(const std::string& path) const;

  const char* className_;
  const char* scriptName_;
  int version_;
  std::vector<double> cacheKey_;
  bool computed_ = false;  // nothing is written back unless the weights were used
  bool jobEnded_ = false;  // nor unless the job ended normally
  std::vector<std::string> dataFiles_;
};

}  // namespace varn
