// The damping schedule of the minimiser: lambda shrinks at every iteration start, grows
// tenfold after a rejected trial, and the refinement gives up when it has grown far beyond
// the smallest damping seen since the sixth iteration.
#pragma once

class DampingSchedule {
public:
  static constexpr double kInitialLambda = 0.001;
  static constexpr double kUnsetLambdaMin = 1e20;
  static constexpr double kShrink = 0.31622777;    // 1/sqrt(10)
  static constexpr double kFloor = 2.5e-6;         // a rejection first lifts lambda to this
  static constexpr double kGrow = 10.0;
  static constexpr double kGiveUpRatio = 1e5;      // lambda beyond this x lambdaMin ends the fit
  static constexpr int kIterationsBeforeMin = 5;   // lambdaMin is recorded from the sixth start

  void reset() {
    lambda = kInitialLambda;
    lambdaMin = kUnsetLambdaMin;
  }
  // Called at an iteration start with the number of iterations begun before it.
  void beginIteration(int iterationsBefore) {
    if (iterationsBefore >= kIterationsBeforeMin && lambda < lambdaMin) lambdaMin = lambda;
    lambda *= kShrink;
  }
  // After a trial that did not improve; true when the damping has grown too large.
  bool reject() {
    if (lambda < kFloor) lambda = kFloor;
    lambda *= kGrow;
    return lambda > kGiveUpRatio * lambdaMin;
  }

  double lambda = kInitialLambda;
  double lambdaMin = kUnsetLambdaMin;
};
