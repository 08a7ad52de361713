// The rows of the parameter table: the texts the user reads, and the exact values behind them,
// which Copy as Input writes back.
#pragma once

#include <optional>

#include <QTableWidget>

#include "TorvTypes.h"

enum ParameterColumn { nameColumn, valueColumn, esdColumn, minColumn, maxColumn, fixedColumn, parameterColumns };

// Fills row (which must exist) with p: texts in "%g" form, an empty Esd for esd <= 0, empty
// bounds at the kernel's unset values, "fixed" or "free"; selectable, not editable; white for a
// free, light grey for a fixed parameter, a red Esd cell for a negative esd.
void fillParameterRow(QTableWidget& table, int row, const Parameter& p);

// The parameter a row was filled with, or none for a row filled otherwise.
std::optional<Parameter> rowParameter(const QTableWidget& table, int row);
