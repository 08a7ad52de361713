// A data importer: reads a data file into a data set and writes a calculated curve back.
#pragma once

#include "VarnExport.h"

class CData;

class VARN_API IImporter {
public:
  virtual ~IImporter();
  // Reads path as the axis kind named by space into a new CData (*out, owned by the caller).
  // options may be null; wavelength is 0 from the kernel. Returns 0 on success.
  virtual int load(const char* path, const char* space, const char* options, double wavelength,
                   CData** out) = 0;
  // Writes the kept points of data (x, calculated value, and sigma where the format has one)
  // so that the file loads again. Returns 0 on success.
  virtual int save(const char* path, CData* data) = 0;
};
