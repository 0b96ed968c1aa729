#include "model/KfOoPreset.h"
