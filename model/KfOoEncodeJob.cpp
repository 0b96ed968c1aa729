#include "model/KfOoEncodeJob.h"
