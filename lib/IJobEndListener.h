// How the kernel tells a model that its job ended normally: the user's End after its runs, never
// a failure. The model interfaces are fixed, so a model that must hear it (one that writes a
// user's file back at the end of its life) takes this as a second base class, and the kernel
// finds it on each model of the job with dynamic_cast.
#pragma once

#include <string>
#include <vector>

#include "VarnExport.h"

class VARN_API IJobEndListener {
public:
  virtual ~IJobEndListener();

  // dataFiles: the session paths of the files the job loaded as data, which no model may
  // replace. Called at most once, on the job's thread, before the model is released.
  virtual void onJobEnded(const std::vector<std::string>& dataFiles) = 0;
};
