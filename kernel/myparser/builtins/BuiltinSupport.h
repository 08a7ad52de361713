// What the built-in handlers share: the error idiom, argument checks and the parse's fit objects.
#pragma once

#include <memory>
#include <string>

#include "IParser.h"

class CMinObj;
class CMinObjList;
class CPluginRegistry;

namespace builtins {

// The interpreter's error idiom: the call fails with "calling <name>: <message>".
int fail(IParser* parser, const std::string& message);

// The argument-count check shared by most built-ins ("expected n arg.").
bool expectArgs(IParser* parser, int n);

// Takes argument 0 as a number after checking it is one ("expected parameter").
bool takeNumber(IParser* parser, double& value);

// A text taken from the stack (getString gives the caller a new[] copy).
std::string takeString(IParser* parser, int i);

// The fit object made by the last successful loadData, or null.
CMinObj* currentObject(IParser* parser);
void setCurrentObject(IParser* parser, CMinObj* object);
// The parse's parameter manager and fit-object list, made on first use.
CMinObjList* manager(IParser* parser);
// The registry the parse's model classes and importers come from, or null.
CPluginRegistry* pluginRegistry(IParser* parser);

// Handlers, in the files that group them.
int loadData(IParser* parser);
int disableMighell(IParser* parser);
int setDStep(IParser* parser);
int getMinX(IParser* parser);
int setMinX(IParser* parser);
int getMaxX(IParser* parser);
int setMaxX(IParser* parser);
int excludeRange(IParser* parser);
int getVal(IParser* parser);
int enableFileFit(IParser* parser);
int enableFileOut(IParser* parser);
int disableFileFit(IParser* parser);
int disableFileOut(IParser* parser);

int sqrtFn(IParser* parser);
int expFn(IParser* parser);
int lnFn(IParser* parser);
int logFn(IParser* parser);
int sinFn(IParser* parser);
int cosFn(IParser* parser);
int tanFn(IParser* parser);
int asinFn(IParser* parser);
int acosFn(IParser* parser);
int atanFn(IParser* parser);
int sinhFn(IParser* parser);
int coshFn(IParser* parser);
int tanhFn(IParser* parser);
int gammaFn(IParser* parser);
int gammaincFn(IParser* parser);
int erfFn(IParser* parser);
int erfcFn(IParser* parser);
int absFn(IParser* parser);
int laue(IParser* parser);
int bisoUrbanfcc(IParser* parser);
int bisoDebye(IParser* parser);

int print(IParser* parser);
int setPriority(IParser* parser);
int strcatFn(IParser* parser);
int itoaFn(IParser* parser);
int ftoaFn(IParser* parser);
int atoiFn(IParser* parser);

// Laue class of space group n, 0 outside 1..230.
int laueClass(int spaceGroup);
// Atomic weight of an element symbol (any case) among the 116 real elements, 0.0 when unknown.
double builtinAtomWeight(const std::string& symbol);

}  // namespace builtins
