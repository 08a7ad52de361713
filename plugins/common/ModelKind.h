// Which framework base a model object derives from, decided by class names so that the answer
// holds across modules (a hidden class has one type identity per module, so dynamic_cast
// between modules cannot be trusted).
#pragma once

class IFunction;
class IFunctionY;
class IFunctionV;
class IFunctionCS;

namespace varn {

class IFTestCS;

// The object's class is IFunctionY or derives from it.
bool isYModel(IFunction* model);
// The object's class is IFunctionV or derives from it.
bool isValueModel(IFunction* model);
// The object's class is IFunctionCS or derives from it.
bool isCoefficientModel(IFunction* model);
// The object's class is IFTestCS or derives from it: it carries IFTestCS::owner.
bool isFourierComponent(IFunction* model);

// The casts that go with the checks above; null when the check fails.
IFunctionY* asYModel(IFunction* model);
IFunctionV* asValueModel(IFunction* model);
IFunctionCS* asCoefficientModel(IFunction* model);
IFTestCS* asFourierComponent(IFunction* model);

}  // namespace varn
