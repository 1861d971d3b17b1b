/* A test tool, preloaded into kestrune-player (LD_PRELOAD): it stops the whole process (SIGSTOP) at
 * the N-th wait for an X reply (xcb_wait_for_reply, which Xlib and the GL library's GLX code both
 * use) made inside one SDL call, so that a test can take the X server away in the middle of the
 * window system's work and let the player go on (SIGCONT) into the dead connection.
 *   KES_SHIM_STOP_IN=init             inside SDL_Init (SDL's video driver opens the display and
 *                                     asks the server about its screens and extensions)
 *   KES_SHIM_STOP_IN=create-window    inside SDL_CreateWindow (it loads the GL library and asks
 *                                     the server about GLX first)
 *   KES_SHIM_STOP_IN=create-context   inside SDL_GL_CreateContext
 *   KES_SHIM_STOP_AT_REPLY=N          the N-th wait inside that call, from 1
 * Before it stops it writes "X reply stop: reply N in CALL (process PID)" on standard error. When
 * the call makes fewer waits it writes "X reply stop: CALL made M waits" after it and does not
 * stop. Without the variables it only passes the calls on. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int g_inside; /* the call being watched runs (the main thread makes it) */
static long g_waits; /* waits counted inside it */

static long Target(const char* call) {
  const char* in = getenv("KES_SHIM_STOP_IN");
  const char* at = getenv("KES_SHIM_STOP_AT_REPLY");
  if (!in || !at || strcmp(in, call) != 0) return 0;
  return strtol(at, NULL, 10);
}

static void* Next(const char* name) {
  void* f = dlsym(RTLD_NEXT, name);
  if (!f) {
    fprintf(stderr, "X reply stop: %s not found\n", name);
    abort();
  }
  return f;
}

static void Enter(const char* call) {
  if (Target(call) <= 0) return;
  g_inside = 1;
  g_waits = 0;
}

static void Leave(const char* call) {
  if (!g_inside) return;
  g_inside = 0;
  fprintf(stderr, "X reply stop: %s made %ld waits\n", call, g_waits);
}

static const char* g_call = "";

void* xcb_wait_for_reply(void* connection, unsigned int request, void** error) {
  static void* (*next)(void*, unsigned int, void**);
  if (!next) next = (void* (*)(void*, unsigned int, void**))Next("xcb_wait_for_reply");
  if (g_inside && ++g_waits == Target(g_call)) {
    fprintf(stderr, "X reply stop: reply %ld in %s (process %d)\n", g_waits, g_call, (int)getpid());
    fflush(stderr);
    raise(SIGSTOP);
  }
  return next(connection, request, error);
}

int SDL_Init(uint32_t flags) {
  static int (*next)(uint32_t);
  if (!next) next = (int (*)(uint32_t))Next("SDL_Init");
  g_call = "init";
  Enter(g_call);
  int result = next(flags);
  Leave(g_call);
  return result;
}

void* SDL_CreateWindow(const char* title, int x, int y, int w, int h, uint32_t flags) {
  static void* (*next)(const char*, int, int, int, int, uint32_t);
  if (!next) next = (void* (*)(const char*, int, int, int, int, uint32_t))Next("SDL_CreateWindow");
  g_call = "create-window";
  Enter(g_call);
  void* window = next(title, x, y, w, h, flags);
  Leave(g_call);
  return window;
}

void* SDL_GL_CreateContext(void* window) {
  static void* (*next)(void*);
  if (!next) next = (void* (*)(void*))Next("SDL_GL_CreateContext");
  g_call = "create-context";
  Enter(g_call);
  void* context = next(window);
  Leave(g_call);
  return context;
}
