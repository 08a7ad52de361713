// Built-ins that load data sets and act on the current fit object.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "CData.h"
#include "IClassDesc.h"
#include "IFunction.h"
#include "IImporter.h"
#include "minObj/CMinObj.h"
#include "minObj/CMinObjList.h"
#include "myparser/builtins/BuiltinSupport.h"
#include "plugins/CPluginRegistry.h"
#include "runtime/PlainName.h"

namespace builtins {
namespace {

// The space every loadData form without a space argument uses: 2theta in degrees.
constexpr const char* kDefaultSpace = "tth";

// What the script asked loadData to read.
struct LoadRequest {
  // The name exactly as the script gave it. mapInputFile turns it into a session path.
  std::string file;
  // Set only by the three-argument and five-argument forms, and by the four-argument form whose
  // third argument is a string.
  std::string extension;  // empty: from the path
  // Overridden by the four- and five-argument forms.
  std::string space = kDefaultSpace;
  std::string options;
  // Tells options given as an empty string apart from no options. load receives "" in the first
  // case and nullptr in the second.
  bool hasOptions = false;
};

// The argument checks of each form, from the front; false when an error was reported.
bool checkLoadArguments(IParser* p, int n) {
  // Reports the message and passes ok through, so each && chain stops at the first failing check
  // and reports one error only.
  auto need = [p](bool ok, const char* message) {
    if (!ok) fail(p, message);
    return ok;
  };
  if (!need(p->isString(0), "LoadData par 1: string (filename)")) return false;
  switch (n) {
    case 2:
      return need(p->isFunction(1), "LoadData par 2: function (model)");
    case 3:
      return need(p->isString(1), "LoadData par 2: string (extension)") &&
             need(p->isFunction(2), "LoadData par 3: function (model)");
    // With four arguments, a string third argument makes argument 1 the extension and argument 2
    // the space. A number makes argument 1 the space, as takeLoadArguments reads them.
    case 4:
      return need(p->isString(1), "LoadData par 2: string (space)") &&
             need(p->isNumber(2, false) || p->isString(2), "expected space or wavelength") &&
             need(p->isFunction(3), "LoadData par 4: function (model)");
    // Only n == 5 gets here, because loadData accepts 2 to 5 arguments.
    default:
      return need(p->isString(1), "LoadData par 2: string (extension)") &&
             need(p->isString(2), "LoadData par 3: string (space)") &&
             need(p->isString(3) || p->isNumber(3, false), "LoadData par 4: parameter (wavelength)") &&
             need(p->isFunction(4), "LoadData par 5: function (model)");
  }
}

// Takes the arguments before the model, from the back. A wavelength is read and not used: the
// importer always receives 0.0.
LoadRequest takeLoadArguments(IParser* p, int n) {
  LoadRequest request;
  if (n == 5) {
    if (p->isString(3)) {
      request.options = takeString(p, 3);
      request.hasOptions = true;
    } else {
      p->getNumber(3);
    }
    request.space = takeString(p, 2);
    request.extension = takeString(p, 1);
  } else if (n == 4) {
    if (p->isString(2)) {
      request.space = takeString(p, 2);
      request.extension = takeString(p, 1);
    } else {
      p->getNumber(2);
      request.space = takeString(p, 1);
    }
  } else if (n == 3) {
    request.extension = takeString(p, 1);
  }
  // The file name is at position 0 and is taken after all the others.
  request.file = takeString(p, 0);
  return request;
}

// The session file the script names, fetched from the client when missing. A name that could
// reach outside the session folder is refused before anything touches the file system.
bool mapInputFile(IParser* p, const std::string& file, std::string& path) {
  if (!isWritableName(file)) {
    fail(p, "LoadData error: '" + file + "' is not a plain file name of the session folder");
    return false;
  }
  // The mapped name is a new[] text owned here. A null result gives an empty path, which then
  // fails the extension check with "has no extension".
  std::unique_ptr<char[]> mapped{p->makeInputName(file.c_str())};  // ours now
  path = mapped ? mapped.get() : "";
  return true;
}

// snprintf cuts a long space or extension to the buffer rather than writing past it.
int importNotAvailable(IParser* p, const std::string& space, const std::string& extension) {
  char message[512];
  std::snprintf(message, sizeof message, "LoadData error: %s data import not available for the %s extension",
                space.c_str(), extension.c_str());
  return fail(p, message);
}

}  // namespace

int loadData(IParser* p) {
  int n = p->getNrArgs();
  // Fewer than two or more than five arguments return 0 without any error being reported.
  if (n < 2 || n > 5) return 0;
  if (!checkLoadArguments(p, n)) return 1;

  // The model is always the last argument, and it must have the CallF call type.
  IFunction* model = p->getFunction(n - 1);
  if (!model || model->getCallType() != CallF) return fail(p, "wrong model function");

  LoadRequest request = takeLoadArguments(p, n);
  std::string path;
  if (!mapInputFile(p, request.file, path)) return 1;
  std::string extension = request.extension;
  // The extension is taken from the last dot that comes after the last slash. "a/b.xy" gives "xy".
  // "run.1/data" has its dot before the slash, so it is refused. "x." gives an empty extension.
  if (extension.empty()) {
    std::size_t dot = path.rfind('.');
    std::size_t slash = path.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
      return fail(p, "LoadData error: the file name '" + request.file + "' has no extension");
    extension = path.substr(dot + 1);
  }

  // The unique_ptr frees the object on every early return below. It leaves only through addObject.
  auto object = std::make_unique<CMinObj>();
  // The importers come from the registry the parser's model classes come from.
  CPluginRegistry* registry = pluginRegistry(p);
  // A null registry means there is no importer, so this reports that import is not available. The
  // importer must also serve the requested space.
  std::unique_ptr<IImporter> importer{registry ? registry->createImporter(extension.c_str()) : nullptr};
  if (!importer || !registry->importerServes(extension.c_str(), request.space.c_str()))
    return importNotAvailable(p, request.space, extension);

  object->load(std::move(importer), path.c_str(), request.space.c_str(),
               request.hasOptions ? request.options.c_str() : nullptr);

  // -2 means the model's data kind differs from the file's data type. Any other nonzero result
  // counts as a wrong model.
  int bound = object->bind(model);
  if (bound == -2) {
    char message[160];
    std::snprintf(message, sizeof message, "LoadData error: the model works on data of kind %d, the file gives %d",
                  model->getDataKind(), object->getData()->getType());
    return fail(p, message);
  }
  if (bound != 0) return fail(p, "wrong model function");
  CMinObjList* list = manager(p);
  // A value of 0 or more is the point count of a data set the model is bound to already. A
  // negative value means there is no conflict.
  int other = list->conflictingPointCount(model, object->getNrPoints());
  if (other >= 0) {
    char message[200];
    std::snprintf(message, sizeof message,
                  "LoadData error: the model is bound already to a data set of %d points; this one has %d",
                  other, object->getNrPoints());
    return fail(p, message);
  }

  // The model commands change over only after every check has passed, so a failed loadData leaves
  // the previous model's commands in place. Only IFunctionF models take part.
  if (IFunction* previous = p->getCurrentModel()) {
    if (auto* f = dynamic_cast<IFunctionF*>(previous)) f->unloadCmd(p);
  }
  if (auto* f = dynamic_cast<IFunctionF*>(model)) f->loadCmd(p);

  // The raw pointer is taken before the move. From then on the list owns the object.
  CMinObj* added = object.get();
  list->addObject(std::move(object));
  setCurrentObject(p, added);
  return 0;
}

namespace {

// The current fit object, or the reported error when there is none.
CMinObj* requireObject(IParser* p, const char* message) {
  // An object without data counts as missing and gets the same error.
  CMinObj* object = currentObject(p);
  if (!object || !object->getData()) fail(p, message);
  return object && object->getData() ? object : nullptr;
}

constexpr const char* kNoObject = "minObj not defined.";

int limit(IParser* p, bool isMin) {
  // The argument count is checked before the object, so a wrong count is the error reported first.
  if (!expectArgs(p, 1)) return 1;
  CMinObj* object = requireObject(p, "cannot set limits before loading the data.");
  if (!object) return 1;
  double x;
  if (!takeNumber(p, x)) return 1;
  if (isMin)
    object->getData()->setMinX(x);
  else
    object->getData()->setMaxX(x);
  return 0;
}

int keptEnd(IParser* p, bool first) {
  if (p->getNrArgs() != 0) return fail(p, "expected 0 arg.");
  CMinObj* object = requireObject(p, kNoObject);
  if (!object) return 1;
  // Pushes the x coordinate (column 0) of the first or last kept point. It returns 1 for the
  // pushed value.
  int n = object->getNrPoints();
  if (n == 0) return fail(p, "the data set keeps no points");
  p->pushNumber(object->getData()->getPoint(first ? 0 : n - 1)[0]);
  return 1;
}

using Switch = void (*)(CMinObj&);

// No argument-count check is made, so any arguments are accepted and left alone.
int applySwitch(IParser* p, Switch s) {
  CMinObj* object = requireObject(p, kNoObject);
  if (!object) return 1;
  s(*object);
  return 0;
}

}  // namespace

int setDStep(IParser* p) {
  // Unlike limit, the object is checked before the argument count.
  CMinObj* object = requireObject(p, kNoObject);
  if (!object) return 1;
  if (!expectArgs(p, 1)) return 1;
  double step;
  if (!takeNumber(p, step)) return 1;
  object->setStep(step);
  return 0;
}

int setMinX(IParser* p) { return limit(p, true); }
int setMaxX(IParser* p) { return limit(p, false); }
int getMinX(IParser* p) { return keptEnd(p, true); }
int getMaxX(IParser* p) { return keptEnd(p, false); }

int excludeRange(IParser* p) {
  if (!expectArgs(p, 2)) return 1;
  CMinObj* object = requireObject(p, "cannot set excluded ranges before loading the data.");
  if (!object) return 1;
  double a, b;
  if (!takeNumber(p, a) || !takeNumber(p, b)) return 1;
  object->excludeRange(a, b);
  return 0;
}

int getVal(IParser* p) {
  if (!expectArgs(p, 1)) return 1;
  double x;
  if (!takeNumber(p, x)) return 1;
  CMinObj* object = requireObject(p, kNoObject);
  if (!object) return 1;
  // trunc(2.7) is 2. trunc(-0.5) is -0.0, which passes i >= 0 and reads index 0. NaN fails the
  // test and reports the error. With no points the message reads "0 to -1".
  double i = std::trunc(x);
  int n = object->getNrPoints();
  if (!(i >= 0 && i < n)) {
    char message[128];
    std::snprintf(message, sizeof message, "index %g out of range (0 to %d)", i, n - 1);
    return fail(p, message);
  }
  p->pushNumber(object->getData()->getValue(static_cast<int>(i)));
  return 1;
}

int disableMighell(IParser* p) {
  return applySwitch(p, [](CMinObj& o) { o.setMighell(false); });
}
int enableFileFit(IParser* p) {
  return applySwitch(p, [](CMinObj& o) { o.setFileFit(true); });
}
int enableFileOut(IParser* p) {
  return applySwitch(p, [](CMinObj& o) { o.setFileOut(true); });
}
int disableFileFit(IParser* p) {
  return applySwitch(p, [](CMinObj& o) { o.setFileFit(false); });
}
int disableFileOut(IParser* p) {
  return applySwitch(p, [](CMinObj& o) { o.setFileOut(false); });
}

}  // namespace builtins
