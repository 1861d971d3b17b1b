/* A test tool: a program that loses three small blocks of memory and ends with 0. Built with the
 * sanitizers, LeakSanitizer ends it with its leak report and a failed status, unless the
 * suppressions named in LSAN_OPTIONS name it ("leak:kes_leak_probe"): a run that ends with 0 shows
 * that the sanitizers took their options and read the suppressions file named there. */
#include <stdlib.h>

static void* volatile g_block; /* each block's only pointer, until the next one takes its place */

__attribute__((noinline)) static void Lose(size_t size) {
  g_block = malloc(size);
  g_block = NULL;
}

int main(void) {
  for (size_t size = 7; size <= 9; ++size) Lose(size);
  return 0;
}
