// The iteration history as the window shows it: a step per progress count, a download per
// step, the parameter table and the plots of the shown step, and the statistics plots.
#include <utility>

#include <QAction>
#include <QSignalBlocker>
#include <QLabel>
#include <QSpinBox>
#include <QTableWidget>

#include "GetData.h"
#include "History.h"
#include "KernelLogin.h"
#include "MainWnd.h"
#include "ParameterTable.h"
#include "plot/PlotAlbum.h"
#include "plot/PlotCurve.h"
#include "plot/PlotScene.h"

namespace {

const QColor kFitColour(255, 0, 0);
const QColor kResidualColour(128, 128, 128);
const QColor kStatisticsColour(255, 0, 0);
constexpr float kDataSymbolSize = 3.0f;

// Both limits come from count alone: a count of 3 gives 0..2, and a count of 0 or less gives 0..0,
// so an empty iteration still leaves the spin box a valid range.
void setSpinRange(QSpinBox* spin, int count) {
  // A signal-free change: the caller shows what it wants once the range is right.
  const QSignalBlocker block(spin);
  spin->setRange(0, qMax(0, count - 1));
}

}  // namespace

// The progress count maps to an iteration index: with iterationBase 2 and totalIterations 1,
// current is 3. If history has only 3 entries, one empty iteration is appended, the spin box range
// becomes 0..3 and the label reads " of 3". At most one iteration is appended per call, and the
// new step always goes to the last one.
void MainWnd::updateIter() {
  const int current = iterationBase + totalIterations;
  if (history.size() <= current) {
    history.append(QVector<IterationStep>());
    iterationSpin->setRange(0, int(history.size()) - 1);
    iterationCountLabel->setText(QStringLiteral(" of ") + QString::number(history.size() - 1));
  }
  // Each call adds exactly one empty step, and iteration and step below are that step's indices,
  // so the download fills the step just created.
  history.last().append(IterationStep());
  const int iteration = int(history.size()) - 1;
  const int step = int(history.last().size()) - 1;
  // The download is parented to the window and runs on its own thread. Both connections are
  // queued, so log and gotData run on the window's thread.
  auto* download = new GetData(iteration, step, kernelLogin, sessionName, this);
  connect(download, &GetData::log, this, &MainWnd::log, Qt::QueuedConnection);
  connect(download, &GetData::done, this, &MainWnd::gotData, Qt::QueuedConnection);
  download->start(QThread::InheritPriority);
  // The step range is refreshed only while the user looks at the current iteration. When another
  // iteration is chosen, iterChanged sets the range from that iteration's size.
  if (iterationSpin->value() == current) {
    stepSpin->setRange(0, qMax(0, int(history[current].size()) - 1));
    stepCountLabel->setText(QStringLiteral(" of ") + QString::number(stepSpin->maximum()));
  }
}

// Each path ends in release: it cuts the download's connections, waits for its thread to finish
// and schedules its deletion. A download whose iteration or step no longer exists is dropped after
// a log line.
void MainWnd::gotData(GetData* download, int iteration, int step, Torv::MinObjects objects) {
  const auto release = [this, download] {
    disconnect(download, nullptr, this, nullptr);
    download->wait();
    download->deleteLater();
  };
  if (iteration < 0 || iteration >= history.size()) {
    log(QStringLiteral("Error: iteration #") + QString::number(iteration) + QStringLiteral(" not available"));
    release();
    return;
  }
  IterationStep* target = historyStep(iteration, step);
  if (!target) {
    log(QStringLiteral("Error: iteration step #") + QString::number(step) + QStringLiteral(" not available"));
    release();
    return;
  }
  target->objects = std::move(objects);
  // Downloads finish in any order: the newest step is the one to show, not the last to land.
  const bool moved = lastViewAction->isChecked() && showNewestStep();
  if (!moved && iterationSpin->value() == iteration && stepSpin->value() == step) view(iteration, step);
  release();
}

// This returns true only when it changed a selector. Setting the iteration calls iterChanged,
// which resets the step to 0 and shows it; setting the step then calls iterStepChanged for the
// newest step.
bool MainWnd::showNewestStep() {
  if (history.isEmpty() || history.last().isEmpty()) return false;
  const int iteration = int(history.size()) - 1;
  const int step = int(history.last().size()) - 1;
  if (iterationSpin->value() == iteration && stepSpin->value() == step) return false;
  iterationSpin->setValue(iteration);  // the selectors' slots show the step
  stepSpin->setValue(step);
  return true;
}

void MainWnd::iterChanged(int iteration) {
  if (iteration < 0 || iteration >= history.size()) {
    log(QStringLiteral("Error: iteration #") + QString::number(iteration) + QStringLiteral(" not available"));
    return;
  }
  // The range and the value change with signals blocked, so view runs once, below, and not for
  // each intermediate value.
  setSpinRange(stepSpin, int(history[iteration].size()));
  {
    const QSignalBlocker block(stepSpin);
    stepSpin->setValue(0);
  }
  stepCountLabel->setText(QStringLiteral(" of ") + QString::number(stepSpin->maximum()));
  view(iterationSpin->value(), stepSpin->value());
}

void MainWnd::iterStepChanged(int step) { view(iterationSpin->value(), step); }

void MainWnd::onViewResiduals() { view(iterationSpin->value(), stepSpin->value()); }

// The table is cleared to zero rows before it is resized, so no cell of a previously shown step
// survives. The object plots are then rebuilt from scratch, one scene per object, between
// setActive(0) and setActive(1).
void MainWnd::view(int iteration, int step) {
  if (iteration < 0 || iteration >= history.size()) {
    log(QStringLiteral("Error: no parameters available for iteration #") + QString::number(iteration));
    return;
  }
  const IterationStep* shown = historyStep(iteration, step);
  if (!shown) {
    log(QStringLiteral("Error: no parameters available for iteration step #") + QString::number(step));
    return;
  }
  parameterTable->setRowCount(0);
  parameterTable->setRowCount(int(shown->params.size()));
  for (int row = 0; row < shown->params.size(); ++row) fillParameterRow(*parameterTable, row, shown->params[row]);

  objectsAlbum->setActive(0);
  // Zoom, locks and log scales stay with the position of a scene.
  QVector<std::pair<AxisState, AxisState>> axes;
  // The axis states are kept by position: scene j of the new set takes those of old scene j. New
  // scenes beyond the old count keep their default axes. The loop stops at the first index for
  // which scene(j) returns null.
  for (int j = 0; PlotScene* s = objectsAlbum->scene(j); ++j) axes.append({s->xAxis, s->yAxis});
  objectsAlbum->clearScenes();
  for (int j = 0; j < shown->objects.size(); ++j) {
    const MinObj& object = shown->objects[j];
    PlotScene* scene = objectsAlbum->addScene(QStringLiteral("MinObj") + QString::number(j));
    if (j < axes.size()) {
      scene->xAxis = axes[j].first;
      scene->yAxis = axes[j].second;
    }
    // n is the shortest of the three arrays, so index k is valid in all of them. With sizes 100,
    // 100 and 98, only 98 points are drawn for each curve.
    const int n = int(qMin(object.x.size(), qMin(object.data.size(), object.fit.size())));
    PlotCurve* data = scene->addCurve();
    data->name = QStringLiteral("data") + QString::number(j);
    data->lineStyle = 0;
    data->symbol = 1;
    data->symbolFilled = 0;
    data->symbolSize = kDataSymbolSize;
    data->setData(object.x.constData(), object.data.constData(), n);
    PlotCurve* fit = scene->addCurve();
    fit->name = QStringLiteral("fit") + QString::number(j);
    fit->colour = kFitColour;
    fit->setData(object.x.constData(), object.fit.constData(), n);
    if (residualsAction->isChecked()) {
      PlotCurve* residuals = scene->addCurve();
      residuals->name = QStringLiteral("residuals") + QString::number(j);
      residuals->colour = kResidualColour;
      emit residuals->changed();
      // Each residual is data minus fit at the same x; data 5.0 and fit 4.2 give 0.8.
      for (int k = 0; k < n; ++k) residuals->addPoint(object.x[k], object.data[k] - object.fit[k]);
    }
  }
  objectsAlbum->setActive(1);
}

// Each statistic name gets one scene, created with a single filled-symbol curve the first time a
// value arrives. Points go to the scene's first curve at x = iterationBase + totalIterations; a
// base of 2 with 3 total iterations puts the point at x = 5.
void MainWnd::addStatisticsPoint(const QString& name, double value) {
  PlotScene* scene = minimizationAlbum->findScene(name);
  if (!scene) {
    scene = minimizationAlbum->addScene(name);
    PlotCurve* curve = scene->addCurve();
    curve->colour = kStatisticsColour;
    curve->symbol = 1;
    curve->symbolFilled = 1;
    emit curve->changed();
  }
  scene->curves.front()->addPoint(iterationBase + totalIterations, value);
}
