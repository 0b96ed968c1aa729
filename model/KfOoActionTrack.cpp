#include "model/KfOoActionTrack.h"
