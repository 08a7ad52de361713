// CVarnSettings and its children: the key walks with their defaults.
#include "settings/CVarnSettings.h"

#include <algorithm>

#include "settings/CSettingsStorage.h"

namespace {

// Paths in the file may come from Windows habits; the kernel uses '/'.
void useSlashes(std::string& path) {
  std::replace(path.begin(), path.end(), '\\', '/');
}

// The walk of a child that holds one text: the key, or its default on reset and where the
// tolerant walk passes over a bad value.
bool serializeOneText(bool tolerant, Stovar::CSettingsStorage& storage, bool write, bool reset, const char* key,
                      std::string& value, const char* defaultValue) {
  if (reset) {
    value = defaultValue;
    return true;
  }
  Stovar::CKeyWalk walk(tolerant, write);
  if (!walk.step(storage.valueString(key, &value, write), [&] { value = defaultValue; })) {
    return false;
  }
  return walk.getResult();
}

}  // namespace

bool CPluginSettings::serialize(bool tolerant, Stovar::CSettingsStorage& storage, bool write, bool reset) {
  return serializeOneText(tolerant, storage, write, reset, "directory", directory, kDefaultDirectory);
}

void CPluginSettings::endLoad(bool) {
  useSlashes(directory);
}

bool CParserSettings::serialize(bool tolerant, Stovar::CSettingsStorage& storage, bool write, bool reset) {
  return serializeOneText(tolerant, storage, write, reset, "constFile", constFile, kDefaultConstFile);
}

void CParserSettings::endLoad(bool) {
  useSlashes(constFile);
}

bool CSessionSettings::serialize(bool tolerant, Stovar::CSettingsStorage& storage, bool write, bool reset) {
  return serializeOneText(tolerant, storage, write, reset, "directory", directory, kDefaultDirectory);
}

void CSessionSettings::endLoad(bool) {
  useSlashes(directory);
}

bool CVarnSettings::serialize(bool tolerant, Stovar::CSettingsStorage& storage, bool write, bool reset) {
  if (reset) {
    userFile = kDefaultUserFile;
    port = kDefaultPort;
    priority = kDefaultPriority;
    pluginSettings.serialize(tolerant, storage, write, true);
    parserSettings.serialize(tolerant, storage, write, true);
    sessionSettings.serialize(tolerant, storage, write, true);
    return true;
  }
  Stovar::CKeyWalk walk(tolerant, write);
  const auto nothing = [] {};  // a child walk has restored its own defaults
  const bool completed =
      walk.step(storage.valueString("userFile", &userFile, write), [&] { userFile = kDefaultUserFile; }) &&
      walk.step(storage.valueUShort("port", &port, write), [&] { port = kDefaultPort; }) &&
      walk.step(storage.valueInt("priority", &priority, write), [&] { priority = kDefaultPriority; }) &&
      walk.step(storage.child("pluginSettings", &pluginSettings, write), nothing) &&
      walk.step(storage.child("parserSettings", &parserSettings, write), nothing) &&
      walk.step(storage.child("sessionSettings", &sessionSettings, write), nothing);
  return completed && walk.getResult();
}

void CVarnSettings::endLoad(bool) {
  useSlashes(userFile);
}

CVarnSettings& varnSettings() {
  static CVarnSettings settings;
  return settings;
}
