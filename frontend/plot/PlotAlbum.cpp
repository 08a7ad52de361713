// A set of named plots shown one at a time under a tab bar, with their context menu.
#include "PlotAlbum.h"

#include "PlotCurve.h"
#include "PlotDataFile.h"
#include "PlotRangeDialog.h"
#include "PlotScene.h"
#include "PlotWidget.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

// Page indexes in the stack: the constructor adds the empty page first and the plot page second,
// and these must match that order.
constexpr int kEmptyPage = 0;
constexpr int kPlotPage = 1;

// withImageSuffix tells the chosen filter by how this text begins, so each entry must keep its
// leading word.
const QString kImageFilters =
    QStringLiteral("BMP image (*.bmp);;JPEG image (*.jpg *.jpeg);;PNG image (*.png)");

// A name typed without a suffix gets the one of the chosen filter, so the format is known.
QString withImageSuffix(const QString& path, const QString& filter) {
  // "plot" saved under "PNG image (*.png)" becomes "plot.png", while "plot.jpeg" is kept as typed.
  // Any other filter, an empty one included, gives ".bmp".
  if (!QFileInfo(path).suffix().isEmpty()) {
    return path;
  }
  if (filter.startsWith(QLatin1String("JPEG"))) {
    return path + QStringLiteral(".jpg");
  }
  if (filter.startsWith(QLatin1String("PNG"))) {
    return path + QStringLiteral(".png");
  }
  return path + QStringLiteral(".bmp");
}

QAction* checkable(QMenu* menu, const QString& text, bool checked) {
  QAction* action = menu->addAction(text);
  action->setCheckable(true);
  action->setChecked(checked);
  return action;
}

}  // namespace

PlotAlbum::PlotAlbum(QWidget* parent) : QWidget(parent) {
  tabs = new QTabBar(this);
  tabs->setUsesScrollButtons(true);
  // The album asks for the width of its plot, not of all its tabs: a dock full of plots keeps
  // its size and the tabs scroll.
  tabs->setSizePolicy(QSizePolicy::Ignored, tabs->sizePolicy().verticalPolicy());
  pages = new QStackedWidget(this);
  // The empty page is a blank label, shown until the first scene is added and after the last one
  // goes.
  pages->addWidget(new QLabel(pages));
  auto* plotPage = new QWidget(pages);
  widget = new PlotWidget(plotPage);
  widget->setSelectable(true);
  auto* plotLayout = new QVBoxLayout(plotPage);
  plotLayout->setContentsMargins(0, 0, 0, 0);
  plotLayout->addWidget(widget);
  pages->addWidget(plotPage);
  pages->setCurrentIndex(kEmptyPage);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(tabs);
  layout->addWidget(pages, 1);

  // buildMenu connects the pick-range action to the widget, so it must run after the widget
  // exists, and the widget only gets the menu once it is built.
  rangeDialog = new PlotRangeDialog(this);
  buildMenu();
  widget->setContextMenu(menu);

  // While tabs are added or removed, the tab bar can report an index with no scene yet or none
  // left; onViewScene returns early for those through scene().
  connect(tabs, &QTabBar::currentChanged, this, &PlotAlbum::onViewScene);
  connect(widget, &PlotWidget::selectionActivate, this, &PlotAlbum::onPickRange);
  connect(widget, &PlotWidget::selectionRelease, this, &PlotAlbum::onResetRange);
  connect(widget, &PlotWidget::selectAxis, this, &PlotAlbum::onSelectAxis);
}

void PlotAlbum::buildMenu() {
  menu = new QMenu(this);
  QMenu* plotMenu = menu->addMenu(QStringLiteral("Plot"));
  saveImageAction = plotMenu->addAction(QStringLiteral("Save &image"));
  saveDataAction = plotMenu->addAction(QStringLiteral("Save &data"));

  QMenu* scaleMenu = menu->addMenu(QStringLiteral("Scale"));
  pickRangeAction = checkable(scaleMenu, QStringLiteral("&Pick range"), true);
  scaleMenu->addSeparator();
  lockXAction = checkable(scaleMenu, QStringLiteral("Lock &X range"), false);
  rangeXAction = scaleMenu->addAction(QStringLiteral("Set &X range"));
  lockYAction = checkable(scaleMenu, QStringLiteral("Lock &Y range"), false);
  rangeYAction = scaleMenu->addAction(QStringLiteral("Set &Y range"));
  scaleMenu->addSeparator();
  logXAction = checkable(scaleMenu, QStringLiteral("&Log X"), false);
  logYAction = checkable(scaleMenu, QStringLiteral("L&og Y"), false);

  menu->addSeparator();
  resetZoomAction = menu->addAction(QStringLiteral("&Reset zoom"));
  removeAction = menu->addAction(QIcon(QStringLiteral(":/icons/ledred.png")), QStringLiteral("&Remove plot"));
  removeAction->setVisible(false);

  connect(saveImageAction, &QAction::triggered, this, &PlotAlbum::onSaveImage);
  connect(saveDataAction, &QAction::triggered, this, &PlotAlbum::onSaveData);
  connect(pickRangeAction, &QAction::toggled, widget, &PlotWidget::setSelectable);
  connect(lockXAction, &QAction::toggled, this, &PlotAlbum::onLockX);
  connect(rangeXAction, &QAction::triggered, this, &PlotAlbum::onRangeX);
  connect(lockYAction, &QAction::toggled, this, &PlotAlbum::onLockY);
  connect(rangeYAction, &QAction::triggered, this, &PlotAlbum::onRangeY);
  connect(logXAction, &QAction::toggled, this, &PlotAlbum::onLogX);
  connect(logYAction, &QAction::toggled, this, &PlotAlbum::onLogY);
  connect(resetZoomAction, &QAction::triggered, this, &PlotAlbum::onResetZoom);
  connect(removeAction, &QAction::triggered, this, &PlotAlbum::onClose);
}

PlotScene* PlotAlbum::addScene(const QString& name) {
  pages->setCurrentIndex(kPlotPage);
  auto* created = new PlotScene(name, this);
  tabs->addTab(name);  // the first tab reports itself current before it has a scene: ignored
  // A tab bar that gains tabs while hidden (its album on a page not in front) does not say its
  // new height by itself: it would open with none, its labels out of sight.
  tabs->updateGeometry();
  scenes.push_back(created);
  // Only the first scene goes straight onto the widget, and only while the album is active. Later
  // scenes are shown when their tab is chosen.
  if (scenes.size() == 1 && active) {
    widget->setScene(created);
  }
  return created;
}

void PlotAlbum::clearScenes() {
  pages->setCurrentIndex(kEmptyPage);
  widget->clear();
  std::vector<PlotScene*> gone;
  gone.swap(scenes);  // tab changes while the tabs go find no scene
  for (PlotScene* s : gone) {
    delete s;
  }
  // Tabs are removed from the end. Each removal may report a new current tab, but the scene list
  // is already empty by then.
  while (tabs->count() > 0) {
    tabs->removeTab(tabs->count() - 1);
  }
}

// Rendering is switched off first, so any flag other than 1, or an album with no scenes, leaves
// the widget not drawing. A current tab outside the list falls back to the first scene.
void PlotAlbum::setActive(int flag) {
  active = flag;
  widget->setRendering(false);
  if (flag == 1 && !scenes.empty()) {
    const int current = tabs->currentIndex();
    widget->setScene(scenes[current >= 0 && current < static_cast<int>(scenes.size()) ? current : 0]);
    widget->setRendering(true);
    widget->render();
  }
}

PlotScene* PlotAlbum::scene(int index) const {
  return index >= 0 && index < static_cast<int>(scenes.size()) ? scenes[index] : nullptr;
}

PlotScene* PlotAlbum::findScene(const QString& name) const {
  const auto found = std::find_if(scenes.begin(), scenes.end(), [&](const PlotScene* s) { return s->name == name; });
  return found == scenes.end() ? nullptr : *found;
}

// The names come from the tabs, which are added and removed together with the scenes, so the order
// and indexes match scene().
QStringList PlotAlbum::sceneNames() const {
  QStringList names;
  for (int i = 0; i < tabs->count(); ++i) {
    names << tabs->tabText(i);
  }
  return names;
}

void PlotAlbum::setClosable(bool on) {
  closable = on;
  removeAction->setVisible(on);
}

void PlotAlbum::onViewScene(int index) {
  PlotScene* shown = scene(index);
  if (!shown) {
    return;
  }
  // The widget is cleared and drawing is off while the four actions are set, so the slots they
  // fire draw nothing. setScene then brings the scene's own axes back.
  widget->clear();
  widget->setRendering(false);
  // Each toggle runs its slot on the cleared widget; setScene below replaces what they did.
  lockXAction->setChecked(shown->xAxis.locked);
  lockYAction->setChecked(shown->yAxis.locked);
  logXAction->setChecked(shown->xAxis.scale == 1);
  logYAction->setChecked(shown->yAxis.scale == 1);
  widget->setScene(shown);
  widget->setRendering(true);
  widget->render();
}

void PlotAlbum::onSaveImage() {
  QString filter;
  // filter receives the filter the user picked, which withImageSuffix uses for a name typed
  // without a suffix.
  const QString chosen = QFileDialog::getSaveFileName(this, QStringLiteral("Save image"), QString(), kImageFilters, &filter);
  if (chosen.isEmpty()) {
    return;
  }
  const QString path = withImageSuffix(chosen, filter);
  // QPixmap::save picks the format from the suffix, which is why a name without one gets a suffix
  // above.
  if (!widget->pixmap().save(path)) {
    QMessageBox::critical(this, QStringLiteral("Error"), QStringLiteral("Could not write '%1'").arg(path),
                          QMessageBox::Ok);
  }
}

void PlotAlbum::onSaveData() {
  const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Save data in directory"), QString(),
                                                           QFileDialog::ShowDirsOnly);
  if (folder.isEmpty()) {
    return;
  }
  const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
  const std::vector<PlotCurve*>& curves = widget->curves();
  for (std::size_t i = 0; i < curves.size(); ++i) {
    // Each curve gets its own file, named from the curve and its position in the widget's list.
    const QString path = prefix + curveDataFileName(*curves[i], static_cast<int>(i));
    QString error;
    if (!writeCurveData(path, *curves[i], error)) {
      QMessageBox::critical(this, QStringLiteral("Error"), error, QMessageBox::Ok);
      // Writing stops at the first failure; the files written before it stay on disk.
      return;
    }
  }
}

void PlotAlbum::onClose() {
  if (!closable || scenes.empty()) {
    return;
  }
  int index = tabs->currentIndex();
  if (index < 0 || index >= static_cast<int>(scenes.size())) {
    index = 0;
  }
  // The scene stays a child of the album; it only leaves the list and the tabs.
  scenes.erase(scenes.begin() + index);
  tabs->removeTab(index);
  if (!scenes.empty()) {
    tabs->setCurrentIndex(0);
    // This is called directly because setCurrentIndex(0) reports no change when tab 0 is already
    // current, and the widget would otherwise keep the removed scene.
    onViewScene(0);
  } else {
    widget->clear();
    pages->setCurrentIndex(kEmptyPage);
  }
}

QAction* PlotAlbum::lockAction(Plot::AxisIdentifier which) const {
  return which == Plot::XAxis ? lockXAction : lockYAction;
}

QAction* PlotAlbum::logAction(Plot::AxisIdentifier which) const {
  return which == Plot::XAxis ? logXAction : logYAction;
}

// Unlocking gives the range back to autoscale, at the axis's current log setting. Locking keeps
// the range that is shown and only marks it locked.
void PlotAlbum::lockAxis(Plot::AxisIdentifier which, bool checked) {
  if (!checked) {
    widget->autoScale(which, logAction(which)->isChecked());
    return;
  }
  AxisState state = widget->axis(which);
  state.locked = true;
  widget->setAxis(which, state);
  widget->render();
}

// A locked axis keeps its range when switching between linear and log; only an unlocked one is
// rescaled first.
void PlotAlbum::logAxis(Plot::AxisIdentifier which, bool checked) {
  if (!lockAction(which)->isChecked()) {
    widget->autoScale(which, checked);
  }
  AxisState state = widget->axis(which);
  state.scale = checked ? 1 : 0;
  widget->setAxis(which, state);
  widget->render();
}

void PlotAlbum::askRange(Plot::AxisIdentifier which) {
  const AxisState& current = widget->axis(which);
  rangeDialog->setWindowTitle(which == Plot::XAxis ? QStringLiteral("X axis range") : QStringLiteral("Y axis range"));
  rangeDialog->setValues(current.min, current.max, current.ticks);
  if (rangeDialog->exec() != QDialog::Accepted) {
    return;
  }
  AxisState state = widget->axis(which);
  state.min = rangeDialog->from();
  state.max = rangeDialog->to();
  state.ticks = rangeDialog->ticks();
  state.locked = true;
  widget->setAxis(which, state);
  widget->render();
  // Checking the lock action reports a toggle only if it was unchecked. lockAxis then sets locked
  // again and draws a second time, with the same result.
  lockAction(which)->setChecked(true);
}

void PlotAlbum::resetAxis(Plot::AxisIdentifier which) {
  widget->autoScale(which, logAction(which)->isChecked());
  // The action is unchecked after the autoscale: if it was checked, lockAxis(false) runs and
  // autoscales once more. If it was already unchecked, nothing more happens.
  lockAction(which)->setChecked(false);
}

void PlotAlbum::onLockX(bool checked) { lockAxis(Plot::XAxis, checked); }
void PlotAlbum::onLockY(bool checked) { lockAxis(Plot::YAxis, checked); }
void PlotAlbum::onLogX(bool checked) { logAxis(Plot::XAxis, checked); }
void PlotAlbum::onLogY(bool checked) { logAxis(Plot::YAxis, checked); }
void PlotAlbum::onRangeX() { askRange(Plot::XAxis); }
void PlotAlbum::onRangeY() { askRange(Plot::YAxis); }

void PlotAlbum::onResetZoom() {
  resetAxis(Plot::XAxis);
  resetAxis(Plot::YAxis);
}

void PlotAlbum::onResetRange() { onResetZoom(); }

void PlotAlbum::onPickRange(double x1, double y1, double x2, double y2) {
  // A drag narrower than one double epsilon on either axis changes nothing, so the zoom never
  // becomes an empty range.
  if (std::fabs(x2 - x1) < Plot::kEmptyRange || std::fabs(y2 - y1) < Plot::kEmptyRange) {
    return;  // a click without a drag
  }
  const double ends[2][2] = {{x1, x2}, {y1, y2}};
  for (Plot::AxisIdentifier which : {Plot::XAxis, Plot::YAxis}) {
    const double* pair = ends[which == Plot::XAxis ? 0 : 1];
    AxisState state = widget->axis(which);
    // The ends are sorted, so dragging from x = 5 back to x = 2 still gives min 2 and max 5.
    state.min = std::min(pair[0], pair[1]);
    state.max = std::max(pair[0], pair[1]);
    state.locked = true;
    widget->setAxis(which, state);
    widget->render();
    lockAction(which)->setChecked(true);
  }
}

void PlotAlbum::onSelectAxis(Plot::AxisIdentifier axis) {
  if (axis == Plot::XAxis) {
    onRangeX();
  } else if (axis == Plot::YAxis) {
    onRangeY();
  }
}
