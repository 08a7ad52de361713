// CSettings: the load and save sequences around a settings walk.
#include "settings/CSettings.h"

#include "settings/CSettingsStorage.h"

namespace Stovar {

CSettings::~CSettings() = default;

void CSettings::beginSave(bool) {}
void CSettings::endSave(bool) {}
void CSettings::beginLoad(bool) {}
void CSettings::endLoad(bool) {}

bool CSettings::load(CSettingsStorage& storage) {
  bool ok = storage.beginLoad();
  beginLoad(ok);
  if (ok) {
    const bool walked = serialize(storage.isTolerant(), storage, false, false);
    const bool ended = storage.endLoad();
    // The storage's endLoad runs even after a failed walk, so a begun load is always ended; the
    // load succeeds only when both the walk and the end succeed.
    ok = walked && ended;
  }
  // The end hook runs even when the storage could not begin, and then gets false.
  endLoad(ok);
  return ok;
}

bool CSettings::save(CSettingsStorage& storage) {
  bool ok = storage.beginSave();
  beginSave(ok);
  if (ok) {
    const bool walked = serialize(storage.isTolerant(), storage, true, false);
    const bool ended = storage.endSave();
    // As with load, endSave follows every begun save, whatever the walk returned.
    ok = walked && ended;
  }
  endSave(ok);
  return ok;
}

}  // namespace Stovar
