// The abscissa points of a pattern, the regions excluded from a fit and the compacted kept points.
#pragma once

#include <memory>
#include <vector>

#include "VarnExport.h"

class VARN_API CBrowser {
public:
  CBrowser();
  // all stays the caller's: the browser neither copies nor frees it.
  CBrowser(int dim, int n, double* all, int space);
  virtual ~CBrowser();
  CBrowser(const CBrowser&) = delete;
  CBrowser& operator=(const CBrowser&) = delete;

  // Exclusions accumulate; every one rebuilds the kept points through excludeRegions.
  virtual void setExcludedRegion(double a, double b, int coord);
  virtual void setMin(double x, int coord);
  virtual void setMax(double x, int coord);
  virtual void setMinX(double x);
  virtual void setMaxX(double x);
  virtual void setMinMaxX(double a, double b);

  void setPoints(int dim, int n, double* all);
  void setPoints(double* all) { allPoints = all; }
  // As setPoints, but the browser takes ownership of all (new[] of dim * n doubles) and frees it.
  void adoptPoints(int dim, int n, double* all);
  void setDim(int d) { dim = d; }
  void setNrPoints(int n) { nrPoints = n; }
  void setNrallPoints(int n) { nrAllPoints = n; }
  void setSpace(int s) { space = s; }
  int getDim() const { return dim; }
  int getNrPoints() const { return nrPoints; }
  int getNrallPoints() const { return nrAllPoints; }
  int getSpace() const { return space; }
  const double* getPoints() const { return points.get(); }
  const double* getPoint(int i) const { return points.get() + i * dim; }
  const double* getAllPoints() const { return allPoints; }
  // One byte per point of allPoints, 1 = excluded; null before the first exclusion.
  const unsigned char* getExcludeMask() const { return excludeMask.get(); }
  const std::vector<std::vector<int>>& getExcludedPoints() const { return excludedPoints; }
  void clearExcludedRegions();

protected:
  // Rebuilds the mask and the kept points from the exclusion lists.
  virtual void excludeRegions();
  void createExcludeMask();
  int countExcludedPoints() const;

  template <class Test>
  void appendExclusion(int coord, Test test);

  int dim = 0;
  double* allPoints = nullptr;  // the caller's array, or ownAllPoints
  std::unique_ptr<double[]> ownAllPoints;  // set by adoptPoints and by a copy of a data set
  std::unique_ptr<double[]> points;
  std::unique_ptr<unsigned char[]> excludeMask;
  std::vector<std::vector<int>> excludedPoints;
  int nrAllPoints = 0;
  int nrPoints = 0;
  int space = -1;
};
