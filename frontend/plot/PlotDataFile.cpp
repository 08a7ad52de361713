// Writes the points of a curve as a text file of "x<TAB>y" lines.
#include "PlotDataFile.h"

#include "PlotCurve.h"

#include <QSaveFile>
#include <QTextStream>

QString curveDataFileName(const PlotCurve& curve, int index) {
  QString stem = curve.name.isEmpty() ? QStringLiteral("data_%1").arg(index) : curve.name;
  stem.replace(QLatin1Char('/'), QLatin1Char('_'));
  stem.replace(QLatin1Char('\\'), QLatin1Char('_'));
  return stem + QStringLiteral(".dat");
}

bool writeCurveData(const QString& path, const PlotCurve& curve, QString& error) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    error = QStringLiteral("Could not open '%1' for writing").arg(path);
    return false;
  }
  {
    // The stream's defaults write numbers like %g in the C locale.
    QTextStream out(&file);
    for (const QPointF& p : curve.points) {
      out << p.x() << '\t' << p.y() << '\n';
    }
    out.flush();
    if (out.status() != QTextStream::Ok) {
      file.cancelWriting();
    }
  }
  if (!file.commit()) {
    error = QStringLiteral("Could not write '%1': %2").arg(path, file.errorString());
    return false;
  }
  return true;
}
