// A set of named plots shown one at a time under a tab bar, with their context menu.
#pragma once

#include "Plot.h"

#include <QStringList>
#include <QWidget>
#include <vector>

class PlotRangeDialog;
class PlotScene;
class PlotWidget;
class QAction;
class QMenu;
class QStackedWidget;
class QTabBar;

class PlotAlbum : public QWidget {
  Q_OBJECT
public:
  explicit PlotAlbum(QWidget* parent = nullptr);

  // A new scene under a new tab; the first scene of an active album is shown at once.
  PlotScene* addScene(const QString& name);
  // Deletes every scene and shows the empty page.
  void clearScenes();
  // 0 suspends drawing; 1 shows the current tab's scene and draws again. Bracket bulk changes.
  void setActive(int flag);
  PlotScene* scene(int index) const;
  PlotScene* findScene(const QString& name) const;
  QStringList sceneNames() const;
  // A closable album offers "Remove plot".
  void setClosable(bool on);

  PlotWidget* plotWidget() const { return widget; }
  QMenu* contextMenu() const { return menu; }

public slots:
  void onViewScene(int index);
  void onSaveImage();
  void onSaveData();
  void onClose();
  void onLockX(bool checked);
  void onLockY(bool checked);
  void onRangeX();
  void onRangeY();
  void onLogX(bool checked);
  void onLogY(bool checked);
  void onResetZoom();
  void onPickRange(double x1, double y1, double x2, double y2);
  void onResetRange();
  void onSelectAxis(Plot::AxisIdentifier axis);

private:
  void buildMenu();
  void lockAxis(Plot::AxisIdentifier which, bool checked);
  void logAxis(Plot::AxisIdentifier which, bool checked);
  void askRange(Plot::AxisIdentifier which);
  void resetAxis(Plot::AxisIdentifier which);
  QAction* lockAction(Plot::AxisIdentifier which) const;
  QAction* logAction(Plot::AxisIdentifier which) const;

  QTabBar* tabs;
  QStackedWidget* pages;
  PlotWidget* widget;
  QMenu* menu;
  PlotRangeDialog* rangeDialog;
  QAction* saveImageAction;
  QAction* saveDataAction;
  QAction* pickRangeAction;
  QAction* lockXAction;
  QAction* rangeXAction;
  QAction* lockYAction;
  QAction* rangeYAction;
  QAction* logXAction;
  QAction* logYAction;
  QAction* resetZoomAction;
  QAction* removeAction;
  std::vector<PlotScene*> scenes;
  int active = 1;
  bool closable = false;
};
