#pragma once

// Every VST 3 declaration of the project, for a plug-in or a host.
#include "runtime/plugin/Vst3Base.h"
#include "runtime/plugin/Vst3Controller.h"
#include "runtime/plugin/Vst3Factory.h"
#include "runtime/plugin/Vst3Processing.h"
#include "runtime/plugin/Vst3View.h"
