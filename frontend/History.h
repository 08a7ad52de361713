// The iteration history of the program: every step the kernel reported, by iteration.
#pragma once

#include <QVector>

#include "TorvTypes.h"

struct IterationStep {
  Torv::ParametersVector params;
  Torv::MinObjects objects;
};

// Outer index: the iteration as counted across jobs; inner: the step within it. Main thread only.
extern QVector<QVector<IterationStep>> history;

// The step at (iteration, step), or null when the history holds none there.
IterationStep* historyStep(int iteration, int step);

// Registers the types that travel in queued signals (the downloads' curves); call once, before
// the first download starts.
void registerHistoryTypes();
