#include "model/KfOoBusMap.h"
