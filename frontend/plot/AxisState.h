// The record of one plot axis, copied whole between a plot widget and the scene it shows.
#pragma once

#include <QString>

struct AxisState {
  bool locked = false;
  int scale = 0;       // 0 linear, 1 logarithmic (base 10)
  int format = 0;      // tick label notation: 1 'f', 2 'e', anything else 'g'
  int precision = -1;  // -1 means 6
  double min = 0.0;
  double max = 1.0;
  int ticks = 2;       // tick spacing control, see axisTicks()
  QString label;
};
