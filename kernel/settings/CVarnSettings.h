// The kernel's settings in "./varn2.ini": user file, port, priority and three child sections.
#pragma once

#include <cstdint>
#include <string>

#include "settings/CSettings.h"

// Where the kernel keeps its settings.
constexpr const char* kSettingsFile = "./varn2.ini";
constexpr const char* kSettingsSection = "Varn2 Settings";

// Section "Varn2 Settings.pluginSettings".
class CPluginSettings : public Stovar::CSettings {
public:
  static constexpr const char* kDefaultDirectory = "./plugins";
  bool serialize(bool tolerant, Stovar::CSettingsStorage& storage, bool write, bool reset) override;
  void endLoad(bool ok) override;

  std::string directory = kDefaultDirectory;  // the plug-in folder
};

// Section "Varn2 Settings.parserSettings".
class CParserSettings : public Stovar::CSettings {
public:
  static constexpr const char* kDefaultConstFile = "";
  bool serialize(bool tolerant, Stovar::CSettingsStorage& storage, bool write, bool reset) override;
  void endLoad(bool ok) override;

  std::string constFile = kDefaultConstFile;  // put in front of every script; empty for none
};

// Section "Varn2 Settings.sessionSettings".
class CSessionSettings : public Stovar::CSettings {
public:
  static constexpr const char* kDefaultDirectory = "./sessions";
  bool serialize(bool tolerant, Stovar::CSettingsStorage& storage, bool write, bool reset) override;
  void endLoad(bool ok) override;

  std::string directory = kDefaultDirectory;  // the sessions folder
};

// Section "Varn2 Settings". Paths read from the file take '\\' as '/'.
class CVarnSettings : public Stovar::CSettings {
public:
  static constexpr const char* kDefaultUserFile = "./passwd.ini";
  static constexpr std::uint16_t kDefaultPort = 5432;
  static constexpr std::int32_t kDefaultPriority = 0;

  bool serialize(bool tolerant, Stovar::CSettingsStorage& storage, bool write, bool reset) override;
  void endLoad(bool ok) override;

  std::string userFile = kDefaultUserFile;
  std::uint16_t port = kDefaultPort;
  std::int32_t priority = kDefaultPriority;  // process priority class 0..5
  CPluginSettings pluginSettings;
  CParserSettings parserSettings;
  CSessionSettings sessionSettings;
};

// The process's one settings object, made with its defaults on first use.
CVarnSettings& varnSettings();
