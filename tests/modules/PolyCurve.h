// The curve of the test polynomial models: y_i = sum_k p_k x_i^k over the model's parameters
// from index first on.
#pragma once

#include "CBrowser.h"
#include "CParameter.h"
#include "CVectorCOW.h"
#include "IFunction.h"

inline void polyCurve(IFunction& model, int first, CVectorCOW& y, CBrowser* b) {
  const int n = b->getNrPoints();
  for (int i = 0; i < n; ++i) {
    const double x = b->getPoint(i)[0];
    double sum = 0.0;
    double power = 1.0;
    for (int k = first; k < model.getNrParams(); ++k) {
      sum += model.getParameter(k)->getValue() * power;
      power *= x;
    }
    y[i] = sum;
  }
}
