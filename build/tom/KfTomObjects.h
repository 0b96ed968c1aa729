#pragma once

// Every family of build objects.
#include "build/tom/KfTomBase.h"
#include "build/tom/KfTomConfig.h"
#include "build/tom/KfTomCueSheet.h"
#include "build/tom/KfTomDspSetting.h"
#include "build/tom/KfTomEffects.h"
#include "build/tom/KfTomFx.h"
#include "build/tom/KfTomPlayables.h"
#include "build/tom/KfTomTaven.h"
