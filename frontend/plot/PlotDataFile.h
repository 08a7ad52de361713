// Writes the points of a curve as a text file of "x<TAB>y" lines.
#pragma once

#include <QString>

class PlotCurve;

// The file name for curve `index` of a plot: its name, or "data_<index>" when it has none, plus
// ".dat". Path separators in a name become '_', so a name can't lead out of the folder.
QString curveDataFileName(const PlotCurve& curve, int index);

// Writes through a temporary file that replaces `path` only when everything was written, so a
// failed write leaves no truncated file. On failure returns false and says why in `error`.
bool writeCurveData(const QString& path, const PlotCurve& curve, QString& error);
