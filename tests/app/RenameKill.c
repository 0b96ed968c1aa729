/* Preloaded into a program that a test starts: its QIV_TEST_KILL_AT_RENAME-th
 * rename (counted from 1 over rename, renameat and renameat2) ends the
 * process with SIGKILL before it happens, as a power cut or a kill would
 * end it there. Each rename the process makes is first appended to the file
 * QIV_TEST_RENAME_LOG names, as "from<TAB>to". A rename onto a path that ends
 * with QIV_TEST_REFUSE_RENAME_TO fails with EPERM and renames nothing, as
 * onto an immutable file. The first rename or hard link onto a path that
 * ends with QIV_TEST_HOLD_NAMING_AT waits, once it has made the file
 * QIV_TEST_HOLD_MARK names, until another process took that path and put a
 * file of its own back at the source path (two minutes at most): as a run
 * that another run overtakes between its look at a name and its taking it.
 * The first folder made at such a path waits so until another process made
 * it. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

typedef int (*Rename)(const char*, const char*);
typedef int (*RenameAt)(int, const char*, int, const char*);
typedef int (*RenameAt2)(int, const char*, int, const char*, unsigned int);
typedef int (*Link)(const char*, const char*);
typedef int (*LinkAt)(int, const char*, int, const char*, int);
typedef int (*MakeFolder)(const char*, mode_t);

static pthread_once_t once = PTHREAD_ONCE_INIT;
static Rename realRename;
static RenameAt realRenameAt;
static RenameAt2 realRenameAt2;
static Link realLink;
static LinkAt realLinkAt;
static MakeFolder realMkdir;
static const char* holdAt;
static const char* holdMark;
static int held;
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
    realLink = (Link)dlsym(RTLD_NEXT, "link");
    realLinkAt = (LinkAt)dlsym(RTLD_NEXT, "linkat");
    realMkdir = (MakeFolder)dlsym(RTLD_NEXT, "mkdir");
    holdAt = getenv("QIV_TEST_HOLD_NAMING_AT");
    holdMark = getenv("QIV_TEST_HOLD_MARK");
}

static int EndsWith(const char* text, const char* suffix)
{
    const size_t size = strlen(text);
    const size_t length = strlen(suffix);
    return size >= length && strcmp(text + size - length, suffix) == 0;
}

/* Paths are looked at from the working folder: the program names whole ones.
 * `from` is null for a folder being made. */
static void HoldNaming(const char* from, const char* to)
{
    pthread_once(&once, Start);
    if (holdAt == NULL || *holdAt == 0 || !EndsWith(to, holdAt) || __atomic_exchange_n(&held, 1, __ATOMIC_SEQ_CST))
        return;
    if (holdMark != NULL) {
        const int mark = open(holdMark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (mark >= 0)
            close(mark);
    }
    const struct timespec pause = {0, 10 * 1000 * 1000};
    for (int step = 0; step < 12000; ++step) {
        struct stat source;
        struct stat taken;
        if (stat(to, &taken) == 0 &&
            (from == NULL ||
             (stat(from, &source) == 0 && (source.st_ino != taken.st_ino || source.st_dev != taken.st_dev))))
            return;
        nanosleep(&pause, NULL);
    }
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
    HoldNaming(from, to);
    if (Refused(to))
        return -1;
    return realRename(from, to);
}

int renameat(int fromFolder, const char* from, int toFolder, const char* to)
{
    Reached(from, to);
    HoldNaming(from, to);
    if (Refused(to))
        return -1;
    return realRenameAt(fromFolder, from, toFolder, to);
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags)
{
    Reached(from, to);
    HoldNaming(from, to);
    if (Refused(to))
        return -1;
    return realRenameAt2(fromFolder, from, toFolder, to, flags);
}

int link(const char* from, const char* to)
{
    HoldNaming(from, to);
    return realLink(from, to);
}

int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags)
{
    HoldNaming(from, to);
    return realLinkAt(fromFolder, from, toFolder, to, flags);
}

int mkdir(const char* path, mode_t mode)
{
    HoldNaming(NULL, path);
    return realMkdir(path, mode);
}
