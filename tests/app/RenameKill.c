/* Preloaded into a program that a test starts: its QIV_TEST_KILL_AT_RENAME-th
 * rename (counted from 1 over rename, renameat and renameat2) ends the
 * process with SIGKILL before it happens, as a power cut or a kill would
 * end it there. Each rename the process makes is first appended to the file
 * QIV_TEST_RENAME_LOG names, as "from<TAB>to". A rename onto a path that ends
 * with QIV_TEST_REFUSE_RENAME_TO fails with EPERM and renames nothing, as
 * onto an immutable file. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

typedef int (*Rename)(const char*, const char*);
typedef int (*RenameAt)(int, const char*, int, const char*);
typedef int (*RenameAt2)(int, const char*, int, const char*, unsigned int);

static pthread_once_t once = PTHREAD_ONCE_INIT;
static Rename realRename;
static RenameAt realRenameAt;
static RenameAt2 realRenameAt2;
static long killAt;
static const char* logPath;
static const char* refused;
static long count;

static void Start(void)
{
    const char* text = getenv("QIV_TEST_KILL_AT_RENAME");
    killAt = text != NULL ? strtol(text, NULL, 10) : 0;
    logPath = getenv("QIV_TEST_RENAME_LOG");
    refused = getenv("QIV_TEST_REFUSE_RENAME_TO");
    realRename = (Rename)dlsym(RTLD_NEXT, "rename");
    realRenameAt = (RenameAt)dlsym(RTLD_NEXT, "renameat");
    realRenameAt2 = (RenameAt2)dlsym(RTLD_NEXT, "renameat2");
}

static void Reached(const char* from, const char* to)
{
    pthread_once(&once, Start);
    const long reached = __atomic_add_fetch(&count, 1, __ATOMIC_SEQ_CST);
    if (logPath != NULL) {
        const int log = open(logPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (log >= 0) {
            char line[8192];
            const int size = snprintf(line, sizeof line, "%s\t%s\n", from, to);
            if (size > 0 && (size_t)size < sizeof line && write(log, line, (size_t)size) < 0)
                line[0] = 0;
            close(log);
        }
    }
    if (killAt > 0 && reached == killAt)
        kill(getpid(), SIGKILL);
}

/* Whether the rename onto `to` is refused. */
static int Refused(const char* to)
{
    if (refused == NULL || *refused == 0)
        return 0;
    const size_t size = strlen(to);
    const size_t suffix = strlen(refused);
    if (size < suffix || strcmp(to + size - suffix, refused) != 0)
        return 0;
    errno = EPERM;
    return 1;
}

int rename(const char* from, const char* to)
{
    Reached(from, to);
    if (Refused(to))
        return -1;
    return realRename(from, to);
}

int renameat(int fromFolder, const char* from, int toFolder, const char* to)
{
    Reached(from, to);
    if (Refused(to))
        return -1;
    return realRenameAt(fromFolder, from, toFolder, to);
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags)
{
    Reached(from, to);
    if (Refused(to))
        return -1;
    return realRenameAt2(fromFolder, from, toFolder, to, flags);
}
