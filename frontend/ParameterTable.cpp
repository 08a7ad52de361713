// Parameter table rows and the exact parameter each one keeps in its name cell.
#include "ParameterTable.h"

#include <QBrush>
#include <QColor>

namespace {

// Each name cell keeps the whole Parameter under this role, one above Qt::UserRole, beside its
// display text.
constexpr int kParameterRole = Qt::UserRole + 1;

// "%g" keeps six significant digits: 0.000123456789 shows as "0.000123457". The exact value stays
// in the name cell's data.
QString general(double v) { return QString::asprintf("%g", v); }

}  // namespace

void fillParameterRow(QTableWidget& table, int row, const Parameter& p) {
  const QString texts[parameterColumns] = {
      p.name,
      general(p.value),
      p.esd > 0 ? general(p.esd) : QString(),
      p.min > kUnsetLowerLimit ? general(p.min) : QString(),
      p.max < kUnsetUpperLimit ? general(p.max) : QString(),
      p.fixed ? QStringLiteral("fixed") : QStringLiteral("free"),
  };
  const QColor background = p.fixed ? QColor(192, 192, 192) : QColor(255, 255, 255);
  for (int column = 0; column < parameterColumns; ++column) {
    auto* item = new QTableWidgetItem(texts[column]);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    const bool redEsd = column == esdColumn && p.esd < 0;
    item->setBackground(QBrush(redEsd ? QColor(255, 0, 0) : background));
    table.setItem(row, column, item);
  }
  // The name cell exists because the loop just filled every column of the row.
  table.item(row, nameColumn)->setData(kParameterRole, QVariant::fromValue(p));
}

std::optional<Parameter> rowParameter(const QTableWidget& table, int row) {
  const QTableWidgetItem* item = table.item(row, nameColumn);
  if (!item) return std::nullopt;
  const QVariant v = item->data(kParameterRole);
  // The type check makes a cell without a stored Parameter, or one holding another type, give none
  // instead of a default Parameter.
  if (v.metaType() != QMetaType::fromType<Parameter>()) return std::nullopt;
  return v.value<Parameter>();
}
