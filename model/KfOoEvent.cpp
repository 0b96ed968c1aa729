#include "model/KfOoEvent.h"
