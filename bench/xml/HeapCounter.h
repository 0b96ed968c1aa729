#pragma once

// Bytes of the C heap in use now, the most in use since the last reset.
long long HeapInUse();
long long HeapPeak();
void ResetHeapPeak();
