// Text operations on scripts: stripping the kernel's "/+ ... +/" annotations, and turning
// refined parameters back into "par" declarations that the kernel reads to the same values.
#pragma once

#include <QString>

#include "TorvTypes.h"

// The text without its kernel annotations and the line feeds that directly follow them (one
// stays behind an annotation that does not open the text). An annotation that is never closed
// is kept, with everything after it.
QString removeKernelComments(const QString& text);

// The defining expression of parameter name ("par name := expression;") in a script, with its
// comments left out and its lines joined; empty when the script defines name otherwise or not.
QString findDefiningExpression(const QString& script, const QString& name);

// One "par" declaration line, ending in a line feed. The numbers are written in their shortest
// exact form, a bound at the kernel's unset value is left out, the deviation goes into a
// comment the kernel skips, and a non-empty expression replaces the value.
QString parameterDeclaration(const Parameter& p, const QString& expression);

// The same from the texts of a parameter table row (name, value, esd, min, max, "fixed" or
// "free") when the row carries no exact values: the texts are copied as they stand.
QString parameterDeclaration(const QString cells[6]);
