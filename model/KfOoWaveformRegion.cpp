#include "model/KfOoWaveformRegion.h"
