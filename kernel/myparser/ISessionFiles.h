// How the interpreter maps file names of a script onto the session's storage.
#pragma once

#include <string>

class ISessionFiles {
public:
  virtual ~ISessionFiles();

  // The path of an input file (output = false; fetched when missing where the session can)
  // or of an output file in the session's output folder (output = true). Empty when the file
  // cannot be had or the name is not a plain name.
  virtual std::string requestFile(const char* name, bool output) = 0;
  // The session folder.
  virtual std::string getFolder() const = 0;
};

// The session folder alone: an input file is found there or not at all; output files go to
// its "out" folder. Used where no client can be asked for a missing file.
class CFolderFiles : public ISessionFiles {
public:
  explicit CFolderFiles(std::string folder);
  ~CFolderFiles() override;

  std::string requestFile(const char* name, bool output) override;
  std::string getFolder() const override { return folder; }

private:
  std::string folder;
};
