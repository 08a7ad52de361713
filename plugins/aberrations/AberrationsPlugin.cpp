// The aberrations module: the peak-shift and intensity-factor models in the order the kernel
// registers them.
#include "IntensityFactors.h"
#include "ShiftModels.h"

using namespace varn::aberrations;

// This list holds 25 descriptors, one for each VARN_FUNCTION_DESC in ShiftModels.h (15) and
// IntensityFactors.h (10). A new model needs both its declaration in a header and an entry here.
// The order here is not the headers' order: Toraya1 and Toraya2 sit between Cos and the two
// eccentricity shift models.
VARN_PLUGIN_CLASSES(&varn::makeDesc<CSDDesc>, &varn::makeDesc<CZEDesc>, &varn::makeDesc<CDispersionDesc>,
                    &varn::makeDesc<CTransparencyDesc>, &varn::makeDesc<CFlatSpecimenDesc>,
                    &varn::makeDesc<CTwoSollersDesc>, &varn::makeDesc<CRefractionDesc>,
                    &varn::makeDesc<CLaB6correctionDesc>, &varn::makeDesc<CLaB6fullcorrectionDesc>,
                    &varn::makeDesc<CLaB6tancorrectionDesc>, &varn::makeDesc<CSinDesc>,
                    &varn::makeDesc<CCosDesc>, &varn::makeDesc<CToraya1Desc>, &varn::makeDesc<CToraya2Desc>,
                    &varn::makeDesc<CDebyeScherrerEccentricityVDesc>,
                    &varn::makeDesc<CDebyeScherrerEccentricityHDesc>,
                    &varn::makeDesc<CSpecimenDisplacementFIBDesc>, &varn::makeDesc<CFThermalParameterDesc>,
                    &varn::makeDesc<CFThermalParameterUrbanfccDesc>, &varn::makeDesc<CThinFilmDesc>,
                    &varn::makeDesc<CFTransmissionDesc>, &varn::makeDesc<CFFrameTransmissionDesc>,
                    &varn::makeDesc<CFBathedTransmissionDesc>, &varn::makeDesc<CIPowderWarrenDesc>,
                    &varn::makeDesc<CIPowderDesc>)
