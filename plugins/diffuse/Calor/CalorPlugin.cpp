// The module's exports: the ten thermal diffuse scattering models of the Calor library.
#include "ComponentFrame.h"
#include "DebyeModels.h"
#include "UrbanModels.h"

namespace varn {
// Each line pairs a descriptor type with a model class and the name in quotes; the name is the
// class name without its leading C, except on one line below.
VARN_FUNCTION_DESC(CDebyeCalorDesc, CDebyeCalor, "DebyeCalor");
VARN_FUNCTION_DESC(CDebyeFullCalorDesc, CDebyeFullCalor, "DebyeFullCalor");
VARN_FUNCTION_DESC(CWarrenFullCalorDesc, CWarrenFullCalor, "WarrenFullCalor");
VARN_FUNCTION_DESC(CWarren1storderCalor000Desc, CWarren1storderCalor000, "Warren1storderCalor000");
VARN_FUNCTION_DESC(CCalorSuorttiDesc, CCalorSuortti, "CalorSuortti");
VARN_FUNCTION_DESC(CUrbanSurfaceCalorDesc, CUrbanSurfaceCalor, "UrbanSurfaceCalor");
VARN_FUNCTION_DESC(CUrbanLineCalorDesc, CUrbanLineCalor, "UrbanLineCalor");
VARN_FUNCTION_DESC(CUrbanFullCalorDesc, CUrbanFullCalor, "UrbanFullCalor");
// The class CUrbanFullCalorNew goes under the name UrbanFullCalorfcc, not under a name made from
// the class.
VARN_FUNCTION_DESC(CUrbanFullCalorNewDesc, CUrbanFullCalorNew, "UrbanFullCalorfcc");
VARN_FUNCTION_DESC(CCalorDesc, CCalor, "Calor");
}  // namespace varn

// Each of the ten descriptors declared above appears here once, in the same order, as a makeDesc
// instantiation.
VARN_PLUGIN_CLASSES(&varn::makeDesc<varn::CDebyeCalorDesc>, &varn::makeDesc<varn::CDebyeFullCalorDesc>,
                    &varn::makeDesc<varn::CWarrenFullCalorDesc>,
                    &varn::makeDesc<varn::CWarren1storderCalor000Desc>,
                    &varn::makeDesc<varn::CCalorSuorttiDesc>,
                    &varn::makeDesc<varn::CUrbanSurfaceCalorDesc>,
                    &varn::makeDesc<varn::CUrbanLineCalorDesc>,
                    &varn::makeDesc<varn::CUrbanFullCalorDesc>,
                    &varn::makeDesc<varn::CUrbanFullCalorNewDesc>, &varn::makeDesc<varn::CCalorDesc>)
