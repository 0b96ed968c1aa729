#include "model/KfOoDspFx.h"
