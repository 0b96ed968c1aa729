#include "model/KfOoTrack.h"
