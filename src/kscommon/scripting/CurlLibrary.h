// libcurl, opened when a script first makes a transfer rather than at process start: a table of the
// functions the Lua module calls (`Curl().curl_easy_init()`), filled from the installed library.
#pragma once

#include <string>

// The module names libcurl's older options, which libcurl still accepts, on purpose.
#define CURL_DISABLE_DEPRECATION 1
#include <curl/curl.h>

#define KES_CURL_FUNCTIONS(X) \
  X(curl_easy_cleanup)        \
  X(curl_easy_escape)         \
  X(curl_easy_getinfo)        \
  X(curl_easy_init)           \
  X(curl_easy_perform)        \
  X(curl_easy_setopt)         \
  X(curl_easy_strerror)       \
  X(curl_easy_unescape)       \
  X(curl_formadd)             \
  X(curl_formfree)            \
  X(curl_free)                \
  X(curl_global_init)         \
  X(curl_multi_add_handle)    \
  X(curl_multi_cleanup)       \
  X(curl_multi_info_read)     \
  X(curl_multi_init)          \
  X(curl_multi_perform)       \
  X(curl_multi_remove_handle) \
  X(curl_multi_strerror)      \
  X(curl_slist_append)        \
  X(curl_slist_free_all)      \
  X(curl_version)

// Every function of libcurl the module calls, under its own name; null until the library is open.
struct TCurlFunctions {
#define KES_CURL_MEMBER(name) decltype(&::name) name = nullptr;
  KES_CURL_FUNCTIONS(KES_CURL_MEMBER)
#undef KES_CURL_MEMBER
};

// Opens libcurl and initialises it (curl_global_init) once per process; true when it is open. A
// library that cannot be opened or lacks a function logs one error naming it and the reason, and
// every later call answers false without trying again.
bool CurlLoadLibrary();

// The table: filled once CurlLoadLibrary answered true.
const TCurlFunctions& Curl();

// Whether libcurl has been opened (tests check that a start does without it).
bool CurlLibraryLoaded();

// Tests: open `fileName` in place of the installed libcurl (empty: the installed one again), and
// forget what was opened or failed so that the next use loads again.
void CurlUseLibraryFileNameForTests(const std::string& fileName);
void CurlForgetLibraryForTests();
