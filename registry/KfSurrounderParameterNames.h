#pragma once

#include <array>
#include <string>
#include <vector>

// The names under which the surround effect lists its plug-in parameters,
// each with the key of the effect's member that holds the value.
namespace Qivx::Zel2::QivKestoForge::KfCore {

struct SurrounderParameterName {
    std::string displayName;
    std::string memberKey;
};

extern const std::array<SurrounderParameterName, 5> kSurrounderParameterNames;

// The parameters that configure the effect rather than drive it; like
// "Bypass", they are not automated.
extern const std::vector<std::string> kSurrounderConfigParameterList;

} // namespace Qivx::Zel2::QivKestoForge::KfCore
