#include "model/KfOoCueSynth.h"
