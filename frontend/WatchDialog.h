// The text dialogs that create watches: which parameter to follow, or which parameters hold a
// function's coefficients.
#pragma once

#include <QString>

class QWidget;
enum class WatchKind;

// The trimmed name of the parameter to watch; empty when cancelled or left blank.
QString askWatchedParameter(QWidget* parent);
// The names list for a function watch, asked again (from the initial text) until it has the
// kind's number of names; empty when cancelled or left empty.
QString askWatchList(QWidget* parent, WatchKind kind);
