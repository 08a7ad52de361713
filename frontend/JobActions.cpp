// The state table of the job actions.
#include "JobActions.h"

#include <QAction>

namespace {

// keep leaves an action's enabled flag as the previous state set it.
enum Flag { off, on, keep };

// One flag per action group. files and watches each apply to every action in their list.
struct StateRow {
  Flag start, iterate, stop, end, clean, files, watches;
};

// For example, iterating turns on only stop and watches. The row after the switch is reached only
// for a value outside the enum, and it changes nothing.
StateRow rowOf(JobState state) {
  switch (state) {
    case JobState::ready: return {on, on, off, on, off, off, on};
    case JobState::finished: return {on, on, keep, on, keep, off, on};
    case JobState::iterating: return {off, off, on, off, off, off, on};
    case JobState::stopped: return {on, on, off, on, off, keep, keep};
    case JobState::ended: return {on, off, off, off, on, on, off};
    case JobState::lost: return {keep, off, keep, off, keep, keep, keep};
  }
  return {keep, keep, keep, keep, keep, keep, keep};
}

// Null pointers are skipped, so a JobActions with members left unset is accepted.
void set(QAction* action, Flag flag) {
  if (action && flag != keep) action->setEnabled(flag == on);
}

}  // namespace

void applyJobState(JobState state, const JobActions& actions) {
  const StateRow row = rowOf(state);
  set(actions.start, row.start);
  set(actions.iterate, row.iterate);
  set(actions.stop, row.stop);
  set(actions.end, row.end);
  set(actions.clean, row.clean);
  for (QAction* a : actions.files) set(a, row.files);
  for (QAction* a : actions.watches) set(a, row.watches);
}
