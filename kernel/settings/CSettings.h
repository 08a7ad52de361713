// Settings objects that describe themselves to a storage: one walk both loads and saves.
#pragma once

namespace Stovar {

class CSettingsStorage;

class CSettings {
public:
  virtual ~CSettings();

  // Hooks around a save or a load; ok tells whether the storage could begin (or the walk
  // succeeded, for the end hooks). They do nothing here.
  virtual void beginSave(bool ok);
  virtual void endSave(bool ok);
  virtual void beginLoad(bool ok);
  virtual void endLoad(bool ok);

  // Walks every key through storage: writes them (write), reads them, or, with reset, puts every
  // field back to its default and returns true. A failed key stops a walk that is not tolerant;
  // otherwise a failed read restores the key's default and a failed write makes the result false.
  virtual bool serialize(bool tolerant, CSettingsStorage& storage, bool write, bool reset) = 0;

  // beginLoad of the storage and of this object, the reading walk, then the end hooks.
  virtual bool load(CSettingsStorage& storage);
  // The same with the saving hooks and a writing walk.
  virtual bool save(CSettingsStorage& storage);
};

// The bookkeeping of one walk: what a failed key means for the walk and its result.
class CKeyWalk {
public:
  CKeyWalk(bool tolerant, bool write) : tolerant(tolerant), write(write) {}

  // Takes the outcome of one key; returns false when the walk must stop at once.
  template <class RestoreDefault>
  bool step(bool ok, RestoreDefault restoreDefault) {
    if (ok) {
      return true;
    }
    if (!tolerant) {
      result = false;
      return false;
    }
    if (write) {
      result = false;
    } else {
      restoreDefault();
    }
    return true;
  }

  bool getResult() const { return result; }

private:
  bool tolerant;
  bool write;
  bool result = true;
};

}  // namespace Stovar
