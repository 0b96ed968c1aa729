#include "model/KfOoParameterAction.h"
