#include "registry/KfSurrounderParameterNames.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

const std::array<SurrounderParameterName, 5> kSurrounderParameterNames = {{
    {"Mode", "Mode"},
    {"Max Delay Time", "ConfigMaxDelayTime"},
    {"Delay Time", "DelayTime"},
    {"Surround Gain", "SurroundGain"},
    {"Mute Front", "FrontGain"},
}};

const std::vector<std::string> kSurrounderConfigParameterList = {"ConfigMaxDelayTime"};

} // namespace Qivx::Zel2::QivKestoForge::KfCore
