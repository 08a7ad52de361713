// A real whole-pattern model as the owner of Calor models in tests: copper (fcc, a = 0.3615 nm)
// under Cu K-alpha1, with one current reflection set the way the owner sets it while it
// computes; and the models built from parameter values as their callbacks number them.
#pragma once

#include "../../whole_pattern/MorlanModelBuilder.h"

#include "CalorModel.h"
#include "UrbanModels.h"

#include <gsl/gsl_errno.h>
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <numbers>
#include <vector>

namespace varn::test {

constexpr double kCuKAlpha1Nm = 0.15405929;
constexpr double kCopperCellNm = 0.3615;

// Points of one pattern on every data space: 2theta in degrees as the owner is given them (it
// hands the models radians), q in 1/A, q in 1/nm and s in 1/nm.
struct SpacePoints {
  std::vector<double> byDegrees, radians, qAngstrom, qNm, s;
};

inline SpacePoints pointsAt(const std::vector<double>& twoThetaDeg, double wavelengthNm) {
  SpacePoints p;
  for (double deg : twoThetaDeg) {
    const double theta = deg * std::numbers::pi / 360.0;
    const double s = 2.0 * std::sin(theta) / wavelengthNm;
    p.byDegrees.push_back(deg);
    p.radians.push_back(2.0 * theta);
    p.qNm.push_back(2.0 * std::numbers::pi * s);
    p.qAngstrom.push_back(2.0 * std::numbers::pi * s / 10.0);
    p.s.push_back(s);
  }
  return p;
}

class CalorOwner {
 public:
  explicit CalorOwner(double h = 1, double k = 1, double l = 1, int multiplicity = 8) {
    gsl_set_error_handler_off();
    builder.radiation(kWavelengthNm, kCuKAlpha1Nm, 1.0);
    CPhase& phase = builder.phase(kCopperCellNm, "fm-3m");
    setReflection(phase, h, k, l, multiplicity);
  }

  void setReflection(CPhase& phase, double h, double k, double l, int multiplicity) {
    peak.h = h;
    peak.k = k;
    peak.l = l;
    peak.d = kCopperCellNm / std::sqrt(h * h + k * k + l * l);
    peak.s = 1.0 / peak.d;
    peak.multiplicity = multiplicity;
    builder.model().currentPhase = &phase;
    builder.model().currentPeak = &peak;
  }

  // 2theta in degrees of the current reflection.
  double reflectionDeg() const {
    return 360.0 / std::numbers::pi * std::asin(kCuKAlpha1Nm / (2.0 * peak.d));
  }

  // A model with these parameter values (p0 first) attached to this owner.
  template <class Model>
  std::unique_ptr<Model> make(std::initializer_list<double> values, const char* symbol = nullptr) {
    auto model = std::make_unique<Model>();
    for (double v : values) model->addParam(builder.param("p", v));
    if (symbol != nullptr) {
      if constexpr (requires { model->atomSymbol; }) {
        EXPECT_TRUE(lookupAtomSymbol(symbol, model->atomSymbol));
      }
    }
    model->init();
    model->owner = &builder.model();
    return model;
  }

  // A model made as make() does, attached to list the way the attach commands do (the list
  // holds its one reference).
  template <class Model>
  Model* attach(ModelList& list, std::initializer_list<double> values, const char* symbol = nullptr) {
    Model* model = make<Model>(values, symbol).release();
    list.emplace_back(model);
    return model;
  }

  static std::vector<double> evaluate(IFunctionY& model, std::vector<double> x, int space) {
    const int n = static_cast<int>(x.size());
    if (model.getNrPointsCalls() == 0) model.setNrPoints(n);
    CBrowser browser(1, n, x.data(), space);
    CVectorCOW y(n);
    model.eval(y, &browser);
    const CVectorCOW& values = y;
    std::vector<double> out(n);
    for (int i = 0; i < n; ++i) out[i] = values[i];
    return out;
  }

  // Cosine and sine outputs of a coefficient model on the grid x.
  static std::pair<std::vector<double>, std::vector<double>> evaluate(IFunctionCS& model,
                                                                      std::vector<double> x) {
    const int n = static_cast<int>(x.size());
    if (model.getNrPointsCalls() == 0) model.setNrPoints(n);
    CBrowser browser(1, n, x.data(), kSpaceS);
    CVectorCOW c(n), s(n);
    model.eval(c, s, &browser);
    const CVectorCOW &cv = c, &sv = s;
    std::pair<std::vector<double>, std::vector<double>> out;
    for (int i = 0; i < n; ++i) {
      out.first.push_back(cv[i]);
      out.second.push_back(sv[i]);
    }
    return out;
  }

  varn::testing::MorlanModelBuilder builder;
  CPeak peak;
};

}  // namespace varn::test
