// The range an unlocked axis takes from the curves it shows.
#pragma once

#include "AxisState.h"
#include "Plot.h"

#include <vector>

class PlotCurve;

// The record of one axis derived from the curves; a plot without curves is linear [0, 1]
// whatever `logarithmic` says. Format, precision, label and the lock are reset too.
AxisState autoScaledAxis(const std::vector<PlotCurve*>& curves, Plot::AxisIdentifier axis, bool logarithmic);
