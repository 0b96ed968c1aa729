#include "model/KfOoSoundProgram.h"
