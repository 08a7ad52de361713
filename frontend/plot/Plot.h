// Names shared by the plot widget, its album and their users.
#pragma once

#include <QObject>

namespace Plot {
Q_NAMESPACE

// The axis named by a double click; the values double as the bits of an axis set.
enum AxisIdentifier { XAxis = 1, YAxis = 2 };
Q_ENUM_NS(AxisIdentifier)

// Ranges narrower than this are widened before mapping (one double epsilon).
constexpr double kEmptyRange = 2.220446049250313e-16;
}  // namespace Plot
