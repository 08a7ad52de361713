// A measured data set: the points of a browser plus observed values and weights (sigma).
#pragma once

#include <memory>

#include "CBrowser.h"
#include "VarnExport.h"

class VARN_API CData : public CBrowser {
public:
  CData();
  // The copy the kernel fills with calculated values: same points and exclusions, no values yet.
  CData(CData& src);
  ~CData() override;
  CData& operator=(const CData&) = delete;

  // Takes ownership of kept (new[] of nrPoints doubles); excluded points get 0.0 in the all-point values.
  void setValues(double* kept);
  // Takes ownership of kept (new[] of nrPoints doubles); excluded points keep their former all-point weight.
  void setWeights(double* kept);
  void setWeigthExponent(double e) { weightExponent = e; }
  double getWeightExponent() const { return weightExponent; }

  double getValue(int i) const { return values[i]; }
  double getWeight(int i) const { return weights[i]; }
  const double& operator[](int i) const { return values[i]; }
  const double* getValues() const { return values.get(); }
  const double* getallValues() const { return allValues.get(); }
  const double* getWeights() const { return weights.get(); }
  const double* getallWeights() const { return allWeights.get(); }
  // The kept values for writing in place.
  double* getVectorY();
  // Sum of the kept values, fixed at the first call.
  double getTotalWeight();
  int getType() const { return dim; }

protected:
  void excludeRegions() override;
  void computeTotalWeight();

  std::unique_ptr<double[]> allValues;
  std::unique_ptr<double[]> values;
  std::unique_ptr<double[]> allWeights;
  std::unique_ptr<double[]> weights;
  double totalWeight = 0.0;
  int flags = 0;
  bool externalValues = false;
  double weightExponent = 1.0;
};
