// The program's one iteration history.
#include "History.h"

QVector<QVector<IterationStep>> history;
