/* Preloaded into a program that a test starts, so that the program runs as
 * if started QIV_TEST_CLOCK_SHIFT_NS nanoseconds later (or earlier): the
 * system's clock of the process moves by that much; file times and the
 * other clocks stay as they are. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <stdint.h>
#include <stdlib.h>
#include <time.h>

typedef int (*ClockGet)(clockid_t, struct timespec*);

static pthread_once_t once = PTHREAD_ONCE_INIT;
static ClockGet real;
static int64_t shift;

static void Start(void)
{
    const char* text = getenv("QIV_TEST_CLOCK_SHIFT_NS");
    real = (ClockGet)dlsym(RTLD_NEXT, "clock_gettime");
    shift = text != NULL ? strtoll(text, NULL, 10) : 0;
}

int clock_gettime(clockid_t clock, struct timespec* time)
{
    pthread_once(&once, Start);
    const int result = real(clock, time);
    if (result == 0 && clock == CLOCK_REALTIME) {
        const int64_t ns = (int64_t)time->tv_sec * 1000000000 + time->tv_nsec + shift;
        time->tv_sec = (time_t)(ns / 1000000000);
        time->tv_nsec = (long)(ns % 1000000000);
    }
    return result;
}
