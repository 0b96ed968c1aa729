#include "model/KfOoBeatSync.h"
