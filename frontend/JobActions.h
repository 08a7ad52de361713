// Which job actions a job state turns on, turns off or leaves alone.
#pragma once

#include <QList>

class QAction;

enum class JobState { ready, finished, iterating, stopped, ended, lost };

// The job actions of the window, grouped as the state table treats them.
struct JobActions {
  QAction* start = nullptr;
  QAction* iterate = nullptr;
  QAction* stop = nullptr;
  QAction* end = nullptr;
  QAction* clean = nullptr;
  QList<QAction*> files;    // Get init files, Get output files
  QList<QAction*> watches;  // the seven watch actions
};

// Gives the actions the state's enabled flags; the ones the state leaves alone keep theirs.
void applyJobState(JobState state, const JobActions& actions);
