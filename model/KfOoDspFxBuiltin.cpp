#include "model/KfOoDspFxBuiltin.h"
