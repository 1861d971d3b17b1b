/* A test tool, preloaded into kestrune-player (LD_PRELOAD): it stops the whole process (SIGSTOP)
 * right after the N-th rename that put a file in place under a chosen name, so that a test can
 * change what lies around that file (its folder, the folders beside it) between the moment the
 * player has written it and the moment it reads it back, and let the player go on (SIGCONT). The
 * player puts every file it rewrites in place with renameat (a new file renamed over the target),
 * and only renameat is watched.
 *   KES_SHIM_STOP_AFTER_RENAME_TO=NAME  the new name's last part
 *   KES_SHIM_STOP_AT_RENAME=N           the N-th such rename, from 1 (1 when not set)
 * Before it stops it writes "Rename stop: rename N to NAME (process PID)" on standard error.
 * Without the variables it only passes the calls on. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static long g_renames; /* renames to the name that succeeded */

int renameat(int oldDirFd, const char* oldPath, int newDirFd, const char* newPath) {
  static int (*next)(int, const char*, int, const char*);
  if (!next) {
    next = (int (*)(int, const char*, int, const char*))dlsym(RTLD_NEXT, "renameat");
    if (!next) {
      fputs("Rename stop: renameat not found\n", stderr);
      abort();
    }
  }
  const int result = next(oldDirFd, oldPath, newDirFd, newPath);
  const char* name = getenv("KES_SHIM_STOP_AFTER_RENAME_TO");
  if (result != 0 || !name || !newPath) return result;
  const char* last = strrchr(newPath, '/');
  if (strcmp(last ? last + 1 : newPath, name) != 0) return result;
  const char* at = getenv("KES_SHIM_STOP_AT_RENAME");
  const long n = __atomic_add_fetch(&g_renames, 1, __ATOMIC_SEQ_CST);
  if (n != (at ? strtol(at, NULL, 10) : 1)) return result;
  const int error = errno;
  fprintf(stderr, "Rename stop: rename %ld to %s (process %d)\n", n, name, (int)getpid());
  fflush(stderr);
  kill(getpid(), SIGSTOP);
  errno = error;
  return result;
}
