// Key functions of the plug-in descriptor and importer interfaces: one vtable, in lib.
#include "IClassDesc.h"
#include "IImporter.h"

IClassDesc::~IClassDesc() = default;
IFunctionDesc::~IFunctionDesc() = default;
IImportDesc::~IImportDesc() = default;
IImporter::~IImporter() = default;
