#include "model/KfOoToolConfig.h"
