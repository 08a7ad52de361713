// The axis kinds (CBrowser space codes) of the points the whole-pattern model hands its
// components.
#pragma once

namespace varn::aberrations {

constexpr int kSpaceTwoTheta = 0;   // 2theta, in radians as the owner hands it
constexpr int kSpaceQAngstrom = 1;  // q = 4 pi sin(theta)/lambda in 1/A
constexpr int kSpaceQNm = 2;        // q in 1/nm
constexpr int kSpaceS = 3;          // s = 2 sin(theta)/lambda in 1/nm

}  // namespace varn::aberrations
