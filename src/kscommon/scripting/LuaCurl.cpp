#include "kscommon/scripting/LuaCurl.h"

// libcurl itself opens with the first transfer, escape or version a script asks for.
#include <algorithm>
#include <cstring>
#include <string>

#include "kscommon/scripting/CurlLibrary.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace {

constexpr const char* kEasyMeta = "curlT";
constexpr const char* kMultiMeta = "curlmT";

// The kinds of value setopt takes.
enum TOptKind { kNumber, kLarge, kBool, kString, kList, kFunction, kData };

struct TOptDef {
  const char* name;  // after "OPT_"
  long number;
  TOptKind kind;
};

// Options libcurl no longer has keep the numbers scripts know them by.
constexpr long kOptSourceUrl = -3335, kOptSourceQuote = -3334, kOptSourcePrequote = -68615,
               kOptSourcePostquote = -68614, kOptSourceUserpwd = -68613;

#define KOPT(n, k) {#n, static_cast<long>(CURLOPT_##n), k}
const TOptDef kOptions[] = {
    KOPT(PORT, kNumber), KOPT(TIMEOUT, kNumber), KOPT(INFILESIZE, kNumber), KOPT(LOW_SPEED_LIMIT, kNumber),
    KOPT(LOW_SPEED_TIME, kNumber), KOPT(RESUME_FROM, kNumber), KOPT(SSLVERSION, kNumber),
    KOPT(TIMECONDITION, kNumber), KOPT(TIMEVALUE, kNumber), KOPT(NETRC, kNumber), KOPT(PROXYPORT, kNumber),
    KOPT(POSTFIELDSIZE, kNumber), KOPT(MAXREDIRS, kNumber), KOPT(MAXCONNECTS, kNumber),
    KOPT(CLOSEPOLICY, kNumber), KOPT(CONNECTTIMEOUT, kNumber), KOPT(SSL_VERIFYHOST, kNumber),
    KOPT(HTTP_VERSION, kNumber), KOPT(DNS_CACHE_TIMEOUT, kNumber), KOPT(BUFFERSIZE, kNumber),
    KOPT(PROXYTYPE, kNumber), KOPT(HTTPAUTH, kNumber), KOPT(PROXYAUTH, kNumber),
    KOPT(FTP_RESPONSE_TIMEOUT, kNumber), KOPT(IPRESOLVE, kNumber), KOPT(MAXFILESIZE, kNumber),
    KOPT(FTP_SSL, kNumber), KOPT(FTPSSLAUTH, kNumber),
    KOPT(INFILESIZE_LARGE, kLarge), KOPT(RESUME_FROM_LARGE, kLarge), KOPT(MAXFILESIZE_LARGE, kLarge),
    KOPT(POSTFIELDSIZE_LARGE, kLarge),
    KOPT(CRLF, kBool), KOPT(VERBOSE, kBool), KOPT(HEADER, kBool), KOPT(NOPROGRESS, kBool), KOPT(NOBODY, kBool),
    KOPT(FAILONERROR, kBool), KOPT(UPLOAD, kBool), KOPT(POST, kBool), KOPT(FTPLISTONLY, kBool),
    KOPT(FTPAPPEND, kBool), KOPT(FOLLOWLOCATION, kBool), KOPT(TRANSFERTEXT, kBool), KOPT(PUT, kBool),
    KOPT(AUTOREFERER, kBool), KOPT(HTTPPROXYTUNNEL, kBool), KOPT(SSL_VERIFYPEER, kBool), KOPT(FILETIME, kBool),
    KOPT(FRESH_CONNECT, kBool), KOPT(FORBID_REUSE, kBool), KOPT(HTTPGET, kBool), KOPT(FTP_USE_EPSV, kBool),
    KOPT(SSLENGINE_DEFAULT, kBool), KOPT(DNS_USE_GLOBAL_CACHE, kBool), KOPT(COOKIESESSION, kBool),
    KOPT(NOSIGNAL, kBool), KOPT(UNRESTRICTED_AUTH, kBool), KOPT(FTP_USE_EPRT, kBool),
    KOPT(FTP_CREATE_MISSING_DIRS, kBool), KOPT(TCP_NODELAY, kBool),
    KOPT(URL, kString), KOPT(PROXY, kString), KOPT(USERPWD, kString), KOPT(PROXYUSERPWD, kString),
    KOPT(RANGE, kString), KOPT(POSTFIELDS, kString), KOPT(REFERER, kString), KOPT(FTPPORT, kString),
    KOPT(USERAGENT, kString), KOPT(COOKIE, kString), KOPT(SSLCERT, kString), KOPT(SSLKEYPASSWD, kString),
    KOPT(COOKIEFILE, kString), KOPT(CUSTOMREQUEST, kString), KOPT(WRITEINFO, kString), KOPT(INTERFACE, kString),
    KOPT(KRB4LEVEL, kString), KOPT(CAINFO, kString), KOPT(RANDOM_FILE, kString), KOPT(EGDSOCKET, kString),
    KOPT(COOKIEJAR, kString), KOPT(SSL_CIPHER_LIST, kString), KOPT(SSLCERTTYPE, kString), KOPT(SSLKEY, kString),
    KOPT(SSLKEYTYPE, kString), KOPT(SSLENGINE, kString), KOPT(CAPATH, kString), KOPT(ENCODING, kString),
    KOPT(NETRC_FILE, kString), KOPT(FTP_ACCOUNT, kString), {"SOURCE_USERPWD", kOptSourceUserpwd, kString},
    {"SOURCE_URL", kOptSourceUrl, kString},
    KOPT(HTTPHEADER, kList), KOPT(HTTPPOST, kList), KOPT(QUOTE, kList), KOPT(POSTQUOTE, kList),
    KOPT(TELNETOPTIONS, kList), KOPT(PREQUOTE, kList), KOPT(HTTP200ALIASES, kList),
    {"SOURCE_PREQUOTE", kOptSourcePrequote, kList}, {"SOURCE_POSTQUOTE", kOptSourcePostquote, kList},
    {"SOURCE_QUOTE", kOptSourceQuote, kList},
    KOPT(WRITEFUNCTION, kFunction), KOPT(READFUNCTION, kFunction), KOPT(PROGRESSFUNCTION, kFunction),
    KOPT(HEADERFUNCTION, kFunction), KOPT(IOCTLFUNCTION, kFunction),
    KOPT(WRITEDATA, kData), KOPT(READDATA, kData), KOPT(HEADERDATA, kData), KOPT(PROGRESSDATA, kData),
    KOPT(IOCTLDATA, kData),
};
#undef KOPT
constexpr size_t kOptionCount = sizeof(kOptions) / sizeof(kOptions[0]);
static_assert(kOptionCount == 113, "the module names 113 options");

// The list options in order: each easy handle owns one libcurl string list per entry. OPT_HTTPPOST,
// a list option for scripts too, takes a form of its own (SetForm).
constexpr long kListOptions[] = {CURLOPT_HTTPHEADER,    CURLOPT_QUOTE,       CURLOPT_POSTQUOTE,
                                 CURLOPT_TELNETOPTIONS, CURLOPT_PREQUOTE,    CURLOPT_HTTP200ALIASES,
                                 kOptSourcePrequote,    kOptSourcePostquote, kOptSourceQuote};
constexpr int kListCount = static_cast<int>(sizeof(kListOptions) / sizeof(kListOptions[0]));

#define KINFO(n) {#n, static_cast<long>(CURLINFO_##n)}
const struct {
  const char* name;
  long number;
} kInfos[] = {
    {"NONE", 0}, KINFO(EFFECTIVE_URL), KINFO(RESPONSE_CODE), KINFO(TOTAL_TIME), KINFO(NAMELOOKUP_TIME),
    KINFO(CONNECT_TIME), KINFO(PRETRANSFER_TIME), KINFO(SIZE_UPLOAD), KINFO(SIZE_DOWNLOAD), KINFO(SPEED_DOWNLOAD),
    KINFO(SPEED_UPLOAD), KINFO(HEADER_SIZE), KINFO(REQUEST_SIZE), KINFO(SSL_VERIFYRESULT), KINFO(FILETIME),
    KINFO(CONTENT_LENGTH_DOWNLOAD), KINFO(CONTENT_LENGTH_UPLOAD), KINFO(STARTTRANSFER_TIME), KINFO(CONTENT_TYPE),
    KINFO(REDIRECT_TIME), KINFO(REDIRECT_COUNT), KINFO(PRIVATE), KINFO(HTTP_CONNECTCODE), KINFO(HTTPAUTH_AVAIL),
    KINFO(PROXYAUTH_AVAIL), KINFO(OS_ERRNO), KINFO(NUM_CONNECTS), KINFO(SSL_ENGINES), KINFO(COOKIELIST),
    KINFO(LASTSOCKET),
};
#undef KINFO

const char* const kErrorNames[] = {
    "OK", "UNSUPPORTED_PROTOCOL", "FAILED_INIT", "URL_MALFORMAT", "URL_MALFORMAT_USER", "COULDNT_RESOLVE_PROXY",
    "COULDNT_RESOLVE_HOST", "COULDNT_CONNECT", "FTP_WEIRD_SERVER_REPLY", "FTP_ACCESS_DENIED",
    "FTP_USER_PASSWORD_INCORRECT", "FTP_WEIRD_PASS_REPLY", "FTP_WEIRD_USER_REPLY", "FTP_WEIRD_PASV_REPLY",
    "FTP_WEIRD_227_FORMAT", "FTP_CANT_GET_HOST", "FTP_CANT_RECONNECT", "FTP_COULDNT_SET_BINARY", "PARTIAL_FILE",
    "FTP_COULDNT_RETR_FILE", "FTP_WRITE_ERROR", "FTP_QUOTE_ERROR", "HTTP_RETURNED_ERROR", "WRITE_ERROR",
    "MALFORMAT_USER", "FTP_COULDNT_STOR_FILE", "READ_ERROR", "OUT_OF_MEMORY", "OPERATION_TIMEOUTED",
    "FTP_COULDNT_SET_ASCII", "FTP_PORT_FAILED", "FTP_COULDNT_USE_REST", "FTP_COULDNT_GET_SIZE", "HTTP_RANGE_ERROR",
    "HTTP_POST_ERROR", "SSL_CONNECT_ERROR", "BAD_DOWNLOAD_RESUME", "FILE_COULDNT_READ_FILE", "LDAP_CANNOT_BIND",
    "LDAP_SEARCH_FAILED", "LIBRARY_NOT_FOUND", "FUNCTION_NOT_FOUND", "ABORTED_BY_CALLBACK",
    "BAD_FUNCTION_ARGUMENT", "BAD_CALLING_ORDER", "INTERFACE_FAILED", "BAD_PASSWORD_ENTERED",
    "TOO_MANY_REDIRECTS", "UNKNOWN_TELNET_OPTION", "TELNET_OPTION_SYNTAX", "OBSOLETE", "SSL_PEER_CERTIFICATE",
    "GOT_NOTHING", "SSL_ENGINE_NOTFOUND", "SSL_ENGINE_SETFAILED", "SEND_ERROR", "RECV_ERROR", "SHARE_IN_USE",
    "SSL_CERTPROBLEM", "SSL_CIPHER", "SSL_CACERT", "BAD_CONTENT_ENCODING", "LDAP_INVALID_URL",
    "FILESIZE_EXCEEDED", "FTP_SSL_FAILED", "SEND_FAIL_REWIND", "SSL_ENGINE_INITFAILED", "LOGIN_DENIED",
};
static_assert(sizeof(kErrorNames) / sizeof(kErrorNames[0]) == 68, "the error codes 0 to 67");

const struct {
  const char* name;
  lua_Number value;
} kValues[] = {
    {"READFUNC_ABORT", 268435456}, {"IOE_OK", 0}, {"IOE_UNKNOWNCMD", 1}, {"IOE_FAILRESTART", 2},
    {"IOCMD_NOP", 0}, {"IOCMD_RESTARTREAD", 1}, {"PROXY_HTTP", 0}, {"PROXY_SOCKS4", 4}, {"PROXY_SOCKS5", 5},
    {"AUTH_NONE", 0}, {"AUTH_BASIC", 1}, {"AUTH_DIGEST", 2}, {"AUTH_GSSNEGOTIATE", 4}, {"AUTH_NTLM", 8},
    {"AUTH_ANY", 4294967279.0}, {"AUTH_ANYSAFE", 4294967278.0}, {"FTPSSL_NONE", 0}, {"FTPSSL_TRY", 1},
    {"FTPSSL_CONTROL", 2}, {"FTPSSL_ALL", 3}, {"FTPAUTH_DEFAULT", 0}, {"FTPAUTH_SSL", 1}, {"FTPAUTH_TLS", 2},
    {"IPRESOLVE_WHATEVER", 0}, {"IPRESOLVE_V4", 1}, {"IPRESOLVE_V6", 2}, {"HTTP_VERSION_NONE", 0},
    {"HTTP_VERSION_1_0", 1}, {"HTTP_VERSION_1_1", 2}, {"NETRC_IGNORED", 0}, {"NETRC_OPTIONAL", 1},
    {"NETRC_REQUIRED", 2}, {"SSLVERSION_DEFAULT", 0}, {"SSLVERSION_TLSv1", 1}, {"SSLVERSION_SSLv2", 2},
    {"SSLVERSION_SSLv3", 3}, {"TIMECOND_NONE", 0}, {"TIMECOND_IFMODSINCE", 1}, {"TIMECOND_IFUNMODSINCE", 2},
    {"TIMECOND_LASTMOD", 3}, {"COPYNAME", 1}, {"PTRNAME", 2}, {"NAMELENGTH", 3}, {"COPYCONTENTS", 4},
    {"PTRCONTENTS", 5}, {"CONTENTSLENGTH", 6}, {"FILECONTENT", 7}, {"ARRAY", 8}, {"OBSOLETE", 9}, {"FILE", 10},
    {"BUFFER", 11}, {"BUFFERPTR", 12}, {"BUFFERLENGTH", 13}, {"CONTENTTYPE", 14}, {"CONTENTHEADER", 15},
    {"FILENAME", 16}, {"END", 17}, {"OBSOLETE2", 18}, {"CURL_FORMADD_OK", 0}, {"CURL_FORMADD_MEMORY", 1},
    {"CURL_FORMADD_OPTION_TWICE", 2}, {"CURL_FORMADD_NULL", 3}, {"CURL_FORMADD_UNKNOWN_OPTION", 4},
    {"CURL_FORMADD_INCOMPLETE", 5}, {"CURL_FORMADD_ILLEGAL_ARRAY", 6}, {"CURL_FORMADD_DISABLED", 7},
    {"CLOSEPOLICY_OLDEST", 1}, {"CLOSEPOLICY_LEAST_RECENTLY_USED", 2}, {"CLOSEPOLICY_LEAST_TRAFFIC", 3},
    {"CLOSEPOLICY_SLOWEST", 4}, {"CLOSEPOLICY_CALLBACK", 5},
};

// The five callback slots of an easy handle.
enum TSlot { kWrite, kRead, kProgress, kHeader, kIoctl, kSlotCount };

struct TCallbackSlot {
  int function = LUA_NOREF;  // registry reference, or LUA_NOREF (-2; the binding's "none")
  int dataType = LUA_TNIL;
  int dataRef = LUA_NOREF;  // registry reference for a table, function, user data or thread
};

// The Lua full user data of an easy handle (plain data: Lua owns the block).
struct CurlEasyHandle {
  CURL* easy;
  lua_State* L;
  TCallbackSlot slots[kSlotCount];
  curl_slist* lists[kListCount];  // owned by this handle alone
  curl_httppost* form;            // of OPT_HTTPPOST; owned by this handle alone
  // A Lua error raised inside a callback, kept until the transfer has returned (registry ref).
  int pendingError;
};

struct TMultiEntry {
  CurlEasyHandle* handle;
  int ref;  // keeps the easy handle's user data alive while it is in the list
};

struct CurlMultiHandle {
  CURLM* multi;
  TMultiEntry* entries;  // malloc'd array
  int count;
  int capacity;
  lua_State* L;
};

// ---- helpers ----

bool IsReferenced(int type) {
  return type == LUA_TTABLE || type == LUA_TFUNCTION || type == LUA_TUSERDATA || type == LUA_TTHREAD;
}

int Failure(lua_State* L, CURLcode code) {
  lua_pushnil(L);
  lua_pushstring(L, Curl().curl_easy_strerror(code));
  lua_pushnumber(L, code);
  return 3;
}

int MultiFailure(lua_State* L, CURLMcode code) {
  lua_pushnil(L);
  lua_pushstring(L, Curl().curl_multi_strerror(code));
  lua_pushnumber(L, code);
  return 3;
}

CurlEasyHandle* CheckEasy(lua_State* L) {
  auto* h = static_cast<CurlEasyHandle*>(luaL_checkudata(L, 1, kEasyMeta));
  if (!h->easy) luaL_error(L, "attempt to use closed curl object");
  return h;
}

CurlMultiHandle* CheckMulti(lua_State* L) {
  auto* m = static_cast<CurlMultiHandle*>(luaL_checkudata(L, 1, kMultiMeta));
  if (!m->multi) luaL_error(L, "attempt to use closed curl object");
  return m;
}

void Unref(lua_State* L, int& ref) {
  if (ref != LUA_NOREF && ref != LUA_REFNIL) luaL_unref(L, LUA_REGISTRYINDEX, ref);
  ref = LUA_NOREF;
}

// Releases everything of an easy handle; safe to call twice.
void ReleaseEasy(lua_State* L, CurlEasyHandle* h) {
  if (h->easy) {
    Curl().curl_easy_cleanup(h->easy);  // also leaves a multi handle it was added to
    h->easy = nullptr;
  }
  for (TCallbackSlot& s : h->slots) {
    Unref(L, s.function);
    Unref(L, s.dataRef);
    s.dataType = LUA_TNIL;
  }
  for (curl_slist*& list : h->lists) {
    Curl().curl_slist_free_all(list);
    list = nullptr;
  }
  Curl().curl_formfree(h->form);
  h->form = nullptr;
  Unref(L, h->pendingError);
}

// Pushes the data value kept for a slot, as the binding hands it to callbacks.
void PushData(lua_State* L, const TCallbackSlot& s) {
  switch (s.dataType) {
    case LUA_TBOOLEAN:
      lua_pushboolean(L, 0);
      break;
    case LUA_TNUMBER:
      lua_pushnumber(L, 0);
      break;
    case LUA_TLIGHTUSERDATA:
      lua_pushlightuserdata(L, nullptr);
      break;
    default:
      if (IsReferenced(s.dataType) && s.dataRef != LUA_NOREF)
        lua_rawgeti(L, LUA_REGISTRYINDEX, s.dataRef);
      else
        lua_pushnil(L);  // nil, and a string (only its type was kept)
      break;
  }
}

// Calls the slot's Lua function with the data value and nargs arguments already on the stack.
// A Lua error is not raised through libcurl: it is kept and raised once the transfer returned.
// True with one result on the stack; false (nothing on the stack) after an error.
bool CallSlot(CurlEasyHandle* h, TSlot slot, int nargs) {
  lua_State* L = h->L;
  lua_rawgeti(L, LUA_REGISTRYINDEX, h->slots[slot].function);
  PushData(L, h->slots[slot]);
  lua_insert(L, -2 - nargs);  // data below the arguments
  lua_insert(L, -2 - nargs);  // function below the data
  if (lua_pcall(L, nargs + 1, 1, 0) != 0) {
    if (h->pendingError == LUA_NOREF)
      h->pendingError = luaL_ref(L, LUA_REGISTRYINDEX);
    else
      lua_pop(L, 1);
    return false;
  }
  return true;
}

size_t NumberResult(lua_State* L) {
  const lua_Number n = lua_tonumber(L, -1);
  lua_pop(L, 1);
  return n > 0 ? static_cast<size_t>(n) : 0;
}

size_t WriteCallback(char* data, size_t size, size_t count, void* user) {
  auto* h = static_cast<CurlEasyHandle*>(user);
  lua_pushlstring(h->L, data, size * count);
  if (!CallSlot(h, kWrite, 1)) return 0;
  return NumberResult(h->L);
}

size_t HeaderCallback(char* data, size_t size, size_t count, void* user) {
  auto* h = static_cast<CurlEasyHandle*>(user);
  lua_pushlstring(h->L, data, size * count);
  if (!CallSlot(h, kHeader, 1)) return 0;
  return NumberResult(h->L);
}

size_t ReadCallback(char* buffer, size_t size, size_t count, void* user) {
  auto* h = static_cast<CurlEasyHandle*>(user);
  const size_t room = size * count;
  lua_pushnumber(h->L, static_cast<lua_Number>(room));
  if (!CallSlot(h, kRead, 1)) return CURL_READFUNC_ABORT;
  size_t length = 0;
  const char* text = lua_type(h->L, -1) == LUA_TSTRING ? lua_tolstring(h->L, -1, &length) : nullptr;
  size_t copied = 0;
  if (text) {
    copied = std::min(length, room);
    std::memcpy(buffer, text, copied);
  }
  lua_pop(h->L, 1);
  return copied;
}

int ProgressCallback(void* user, double dlTotal, double dlNow, double ulTotal, double ulNow) {
  auto* h = static_cast<CurlEasyHandle*>(user);
  lua_pushnumber(h->L, dlTotal);
  lua_pushnumber(h->L, dlNow);
  lua_pushnumber(h->L, ulTotal);
  lua_pushnumber(h->L, ulNow);
  if (!CallSlot(h, kProgress, 4)) return 1;
  const lua_Number n = lua_tonumber(h->L, -1);
  lua_pop(h->L, 1);
  return n != 0 ? 1 : 0;
}

curlioerr IoctlCallback(CURL*, int command, void* user) {
  auto* h = static_cast<CurlEasyHandle*>(user);
  lua_pushnumber(h->L, command);
  if (!CallSlot(h, kIoctl, 1)) return CURLIOE_FAILRESTART;
  return static_cast<curlioerr>(NumberResult(h->L));
}

// Raises the error a callback kept, if any (after the transfer has returned).
void RaisePendingError(lua_State* L, CurlEasyHandle* h) {
  if (h->pendingError == LUA_NOREF) return;
  lua_rawgeti(L, LUA_REGISTRYINDEX, h->pendingError);
  Unref(L, h->pendingError);
  lua_error(L);
}

const TOptDef* FindOption(long number) {
  for (const TOptDef& o : kOptions)
    if (o.number == number) return &o;
  return nullptr;
}

int ListIndex(long option) {
  for (int i = 0; i < kListCount; ++i)
    if (kListOptions[i] == option) return i;
  return -1;
}

struct TSlotOptions {
  long function, data;
  void* callback;
};
const TSlotOptions kSlotOptions[kSlotCount] = {
    {CURLOPT_WRITEFUNCTION, CURLOPT_WRITEDATA, reinterpret_cast<void*>(&WriteCallback)},
    {CURLOPT_READFUNCTION, CURLOPT_READDATA, reinterpret_cast<void*>(&ReadCallback)},
    {CURLOPT_PROGRESSFUNCTION, CURLOPT_PROGRESSDATA, reinterpret_cast<void*>(&ProgressCallback)},
    {CURLOPT_HEADERFUNCTION, CURLOPT_HEADERDATA, reinterpret_cast<void*>(&HeaderCallback)},
    {CURLOPT_IOCTLFUNCTION, CURLOPT_IOCTLDATA, reinterpret_cast<void*>(&IoctlCallback)},
};

int SlotOf(long option, bool function) {
  for (int i = 0; i < kSlotCount; ++i)
    if ((function ? kSlotOptions[i].function : kSlotOptions[i].data) == option) return i;
  return -1;
}

// ---- easy handle methods ----

// OPT_HTTPPOST: libcurl takes a form (a chain of parts) where scripts give strings, and any string
// is taken, as for the other list options. Each string becomes one part of a multipart form post,
// split at its first '=' into the part's name and its contents: "name=contents". A string without
// '=' is a part of that name with empty contents (a field sent without a value); a string that
// begins with '=' is a part with an empty name. libcurl copies names and contents into the form,
// so the script's strings may be collected; the handle owns the form and frees it once libcurl no
// longer refers to it: after a new form has replaced it, or after the easy handle has been cleaned
// up.
int SetForm(lua_State* L, CurlEasyHandle* h, int argc) {
  curl_httppost* first = nullptr;
  curl_httppost* last = nullptr;
  for (int i = 3; i <= argc; ++i) {
    size_t length = 0;
    const char* field = lua_tolstring(L, i, &length);
    const char* end = field + length;
    const char* equals = static_cast<const char*>(std::memchr(field, '=', length));
    const char* nameEnd = equals ? equals : end;
    const char* contents = equals ? equals + 1 : end;
    // A length of 0 makes libcurl measure the text up to its terminating zero: an empty name is
    // therefore handed over as an empty text of its own (the field would be measured whole), and
    // empty contents stay empty.
    const char* name = nameEnd == field ? "" : field;
    const CURLFORMcode added = Curl().curl_formadd(
        &first, &last, CURLFORM_COPYNAME, name, CURLFORM_NAMELENGTH, static_cast<long>(nameEnd - field),
        CURLFORM_COPYCONTENTS, contents, CURLFORM_CONTENTLEN, static_cast<curl_off_t>(end - contents), CURLFORM_END);
    if (added != CURL_FORMADD_OK) {
      Curl().curl_formfree(first);
      return Failure(L, added == CURL_FORMADD_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_BAD_FUNCTION_ARGUMENT);
    }
  }
  const CURLcode code = Curl().curl_easy_setopt(h->easy, CURLOPT_HTTPPOST, first);
  if (code != CURLE_OK) {
    Curl().curl_formfree(first);  // libcurl did not take it and keeps the previous one
    return Failure(L, code);
  }
  Curl().curl_formfree(h->form);
  h->form = first;
  lua_pushboolean(L, 1);
  return 1;
}

int EasySetopt(lua_State* L) {
  CurlEasyHandle* h = CheckEasy(L);
  luaL_checktype(L, 2, LUA_TNUMBER);
  const int argc = lua_gettop(L);
  if (argc < 3) return luaL_error(L, "Invalid number of arguments %d to `setopt' method", argc);
  const long option = static_cast<long>(lua_tonumber(L, 2));
  const TOptDef* def = FindOption(option);
  if (!def) return luaL_error(L, "Not supported curl option %d", static_cast<int>(option));
  const int valueType = lua_type(L, 3);
  if ((valueType == LUA_TFUNCTION && def->kind != kFunction && def->kind != kData) ||
      ((valueType == LUA_TTABLE || valueType == LUA_TUSERDATA) && def->kind != kData))
    return luaL_error(L, "argument #2 type %s is not compatible with this option", lua_typename(L, valueType));

  CURLcode code = CURLE_OK;
  const CURLoption curlOption = static_cast<CURLoption>(option);
  switch (def->kind) {
    case kNumber: code = Curl().curl_easy_setopt(h->easy, curlOption, static_cast<long>(luaL_checknumber(L, 3))); break;
    case kLarge:
      code = Curl().curl_easy_setopt(h->easy, curlOption, static_cast<curl_off_t>(luaL_checknumber(L, 3)));
      break;
    case kBool:
      if (valueType != LUA_TBOOLEAN) luaL_argerror(L, 3, "boolean value expected");
      code = Curl().curl_easy_setopt(h->easy, curlOption, static_cast<long>(lua_toboolean(L, 3) ? 1 : 0));
      break;
    case kString: {
      const char* text = luaL_checkstring(L, 3);
      // libcurl copies the post data too, so the script need not keep the string alive.
      code = Curl().curl_easy_setopt(h->easy, option == CURLOPT_POSTFIELDS ? CURLOPT_COPYPOSTFIELDS : curlOption, text);
      break;
    }
    case kList: {
      for (int i = 3; i <= argc; ++i) luaL_checkstring(L, i);
      if (option == CURLOPT_HTTPPOST) return SetForm(L, h, argc);
      curl_slist* list = nullptr;
      for (int i = 3; i <= argc; ++i) {
        curl_slist* grown = Curl().curl_slist_append(list, lua_tostring(L, i));
        if (!grown) {
          Curl().curl_slist_free_all(list);
          return Failure(L, CURLE_OUT_OF_MEMORY);
        }
        list = grown;
      }
      const int index = ListIndex(option);
      code = Curl().curl_easy_setopt(h->easy, curlOption, list);
      if (code != CURLE_OK) {
        Curl().curl_slist_free_all(list);  // libcurl did not take it and keeps the previous one
        break;
      }
      // The handle's previous list for this option is no longer referenced by libcurl.
      Curl().curl_slist_free_all(h->lists[index]);
      h->lists[index] = list;
      break;
    }
    case kFunction: {
      luaL_checktype(L, 3, LUA_TFUNCTION);
      const int slot = SlotOf(option, true);
      lua_pushvalue(L, 3);
      const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
      Unref(L, h->slots[slot].function);
      h->slots[slot].function = ref;
      code = Curl().curl_easy_setopt(h->easy, static_cast<CURLoption>(kSlotOptions[slot].data), static_cast<void*>(h));
      if (code != CURLE_OK) return Failure(L, code);
      code = Curl().curl_easy_setopt(h->easy, curlOption, kSlotOptions[slot].callback);
      break;
    }
    case kData: {
      const int slot = SlotOf(option, false);
      TCallbackSlot& s = h->slots[slot];
      Unref(L, s.dataRef);
      s.dataType = valueType;
      if (IsReferenced(valueType)) {
        lua_pushvalue(L, 3);
        s.dataRef = luaL_ref(L, LUA_REGISTRYINDEX);
      }
      code = Curl().curl_easy_setopt(h->easy, curlOption, static_cast<void*>(h));
      break;
    }
  }
  if (code != CURLE_OK) return Failure(L, code);
  lua_pushboolean(L, 1);
  return 1;
}

int EasyPerform(lua_State* L) {
  CurlEasyHandle* h = CheckEasy(L);
  h->L = L;  // callbacks run on the state that drives the transfer
  const CURLcode code = Curl().curl_easy_perform(h->easy);
  RaisePendingError(L, h);
  if (code != CURLE_OK) return Failure(L, code);
  lua_pushboolean(L, 1);
  return 1;
}

bool IsListedInfo(long info) {
  for (const auto& i : kInfos)
    if (i.number == info && info != 0) return true;
  return false;
}

int EasyGetinfo(lua_State* L) {
  CurlEasyHandle* h = CheckEasy(L);
  luaL_checktype(L, 2, LUA_TNUMBER);
  const long info = static_cast<long>(lua_tonumber(L, 2));
  // Only the listed numbers are read: libcurl writes a value of the kind the number names.
  if (info < 0x100001 || !IsListedInfo(info)) {
    lua_pushnil(L);
    lua_pushfstring(L, "Invalid CURLINFO number: %d", static_cast<int>(info));
    return 2;
  }
  const CURLINFO what = static_cast<CURLINFO>(info);
  CURLcode code;
  if (info >= 0x400001) {
    curl_slist* list = nullptr;
    code = Curl().curl_easy_getinfo(h->easy, what, &list);
    if (code != CURLE_OK) return Failure(L, code);
    if (!list) {
      lua_pushnil(L);
      return 1;
    }
    lua_newtable(L);
    int i = 1;
    for (curl_slist* it = list; it; it = it->next) {
      lua_pushstring(L, it->data);
      lua_rawseti(L, -2, i++);
    }
    Curl().curl_slist_free_all(list);  // the caller owns the lists these two items give
    return 1;
  }
  if (info >= 0x300001) {
    double value = 0;
    code = Curl().curl_easy_getinfo(h->easy, what, &value);
    if (code != CURLE_OK) return Failure(L, code);
    lua_pushnumber(L, value);
    return 1;
  }
  if (info >= 0x200001) {
    long value = 0;
    code = Curl().curl_easy_getinfo(h->easy, what, &value);
    if (code != CURLE_OK) return Failure(L, code);
    lua_pushnumber(L, static_cast<lua_Number>(value));
    return 1;
  }
  char* value = nullptr;
  code = Curl().curl_easy_getinfo(h->easy, what, &value);
  if (code != CURLE_OK) return Failure(L, code);
  if (value)
    lua_pushstring(L, value);
  else
    lua_pushnil(L);
  return 1;
}

int EasyClose(lua_State* L) {
  CurlEasyHandle* h = CheckEasy(L);
  ReleaseEasy(L, h);
  lua_pushboolean(L, 1);
  return 1;
}

int EasyGc(lua_State* L) {
  auto* h = static_cast<CurlEasyHandle*>(luaL_checkudata(L, 1, kEasyMeta));
  ReleaseEasy(L, h);
  return 0;
}

// ---- multi handle methods ----

int MultiAdd(lua_State* L) {
  auto* m = static_cast<CurlMultiHandle*>(luaL_checkudata(L, 1, kMultiMeta));
  auto* h = static_cast<CurlEasyHandle*>(luaL_checkudata(L, 2, kEasyMeta));
  if (!m->multi || !h->easy) return 0;
  if (m->count == m->capacity) {
    const int capacity = m->capacity ? m->capacity * 2 : 4;
    void* grown = realloc(m->entries, sizeof(TMultiEntry) * static_cast<size_t>(capacity));
    if (!grown) return luaL_error(L, "not enough memory");
    m->entries = static_cast<TMultiEntry*>(grown);
    m->capacity = capacity;
  }
  lua_pushvalue(L, 2);
  m->entries[m->count++] = {h, luaL_ref(L, LUA_REGISTRYINDEX)};
  Curl().curl_multi_add_handle(m->multi, h->easy);
  return 0;
}

int MultiPerform(lua_State* L) {
  CurlMultiHandle* m = CheckMulti(L);
  for (int i = 0; i < m->count; ++i) m->entries[i].handle->L = L;
  int running = 0;
  CURLMcode code;
  do {
    code = Curl().curl_multi_perform(m->multi, &running);
  } while (code == CURLM_CALL_MULTI_PERFORM);
  for (int i = 0; i < m->count; ++i) RaisePendingError(L, m->entries[i].handle);
  if (code != CURLM_OK) return MultiFailure(L, code);
  lua_pushnumber(L, running);
  return 1;
}

int MultiInfo(lua_State* L) {
  CurlMultiHandle* m = CheckMulti(L);
  int queued = 0;
  CURLMsg* msg = Curl().curl_multi_info_read(m->multi, &queued);
  if (msg && msg->msg == CURLMSG_DONE) {
    for (int i = 0; i < m->count; ++i) {
      CurlEasyHandle* h = m->entries[i].handle;
      if (h->easy && h->easy == msg->easy_handle) {
        lua_pushlightuserdata(L, h);
        return 1;
      }
    }
  }
  lua_pushnumber(L, -1);
  return 1;
}

int MultiClose(lua_State* L) {
  auto* m = static_cast<CurlMultiHandle*>(luaL_checkudata(L, 1, kMultiMeta));
  if (!m->multi) return 0;
  for (int i = 0; i < m->count; ++i) {
    if (m->entries[i].handle->easy) Curl().curl_multi_remove_handle(m->multi, m->entries[i].handle->easy);
    Unref(L, m->entries[i].ref);
  }
  free(m->entries);
  m->entries = nullptr;
  m->count = m->capacity = 0;
  Curl().curl_multi_cleanup(m->multi);
  m->multi = nullptr;
  return 0;
}

// ---- module functions ----

// libcurl opens on first use; a script that needs it where it cannot be opened gets an error
// (the reason is in the log).
void CheckCurl(lua_State* L) {
  if (!CurlLoadLibrary()) luaL_error(L, "libcurl is not available");
}

int NewEasy(lua_State* L) {
  CheckCurl(L);
  auto* h = static_cast<CurlEasyHandle*>(lua_newuserdata(L, sizeof(CurlEasyHandle)));
  h->easy = Curl().curl_easy_init();
  h->L = L;
  for (TCallbackSlot& s : h->slots) s = TCallbackSlot();
  for (curl_slist*& list : h->lists) list = nullptr;
  h->form = nullptr;
  h->pendingError = LUA_NOREF;
  luaL_getmetatable(L, kEasyMeta);
  lua_setmetatable(L, -2);
  return 1;
}

int NewMulti(lua_State* L) {
  CheckCurl(L);
  auto* m = static_cast<CurlMultiHandle*>(lua_newuserdata(L, sizeof(CurlMultiHandle)));
  m->multi = Curl().curl_multi_init();
  m->entries = nullptr;
  m->count = m->capacity = 0;
  m->L = L;
  luaL_getmetatable(L, kMultiMeta);
  lua_setmetatable(L, -2);
  return 1;
}

const char* CheckText(lua_State* L, size_t& length) {
  const int type = lua_type(L, 1);
  if (type != LUA_TSTRING && type != LUA_TNUMBER) luaL_argerror(L, 1, "string parameter expected");
  return lua_tolstring(L, 1, &length);
}

int Escape(lua_State* L) {
  size_t length = 0;
  const char* text = CheckText(L, length);
  CheckCurl(L);
  char* escaped = Curl().curl_easy_escape(nullptr, text, static_cast<int>(length));
  if (!escaped) return luaL_error(L, "not enough memory");
  lua_pushstring(L, escaped);
  Curl().curl_free(escaped);
  return 1;
}

int Unescape(lua_State* L) {
  size_t length = 0;
  const char* text = CheckText(L, length);
  CheckCurl(L);
  int outLength = 0;
  char* plain = Curl().curl_easy_unescape(nullptr, text, static_cast<int>(length), &outLength);
  if (!plain) return luaL_error(L, "not enough memory");
  lua_pushlstring(L, plain, static_cast<size_t>(outLength));
  Curl().curl_free(plain);
  return 1;
}

const luaL_Reg kEasyMethods[] = {{"close", EasyClose}, {"setopt", EasySetopt}, {"perform", EasyPerform},
                                 {"getinfo", EasyGetinfo}, {"__gc", EasyGc}, {nullptr, nullptr}};
const luaL_Reg kMultiMethods[] = {{"close", MultiClose}, {"perform", MultiPerform}, {"info", MultiInfo},
                                  {"add", MultiAdd}, {"__gc", MultiClose}, {nullptr, nullptr}};
const luaL_Reg kModuleFunctions[] = {
    {"new", NewEasy}, {"new_multi", NewMulti}, {"escape", Escape}, {"unescape", Unescape}, {nullptr, nullptr}};

void SetNumber(lua_State* L, const std::string& name, lua_Number value) {
  lua_pushnumber(L, value);
  lua_setfield(L, -2, name.c_str());
}

void SetText(lua_State* L, const char* name, const char* value) {
  lua_pushstring(L, value);
  lua_setfield(L, -2, name);
}

// The module table's missing fields: "_CURLVERSION" asks libcurl (opening it) the first time it is
// read and keeps the answer; nil when libcurl cannot be opened.
int ModuleIndex(lua_State* L) {
  const char* key = lua_tostring(L, 2);
  if (!key || std::strcmp(key, "_CURLVERSION") != 0 || !CurlLoadLibrary()) return 0;
  lua_pushstring(L, Curl().curl_version());
  lua_pushvalue(L, -1);
  lua_setfield(L, 1, "_CURLVERSION");
  return 1;
}

}  // namespace

int OpenCurlModule(lua_State* L) {
  for (const auto& [meta, methods] : {std::pair{kEasyMeta, kEasyMethods}, std::pair{kMultiMeta, kMultiMethods}}) {
    luaL_newmetatable(L, meta);
    lua_pushvalue(L, -1);
    lua_setfield(L, -2, "__index");
    luaL_register(L, nullptr, methods);
    lua_pop(L, 1);
  }
  luaL_register(L, "curl", kModuleFunctions);
  SetText(L, "_COPYRIGHT", "Copyright (C) the Kestrune Player developers");
  SetText(L, "_DESCRIPTION", "LuaCurl binds the CURL easy interface to Lua");
  SetText(L, "_NAME", "luacurl");
  SetText(L, "_VERSION", "1.1.0");
  lua_newtable(L);
  lua_pushcfunction(L, ModuleIndex);
  lua_setfield(L, -2, "__index");
  lua_setmetatable(L, -2);
  SetText(L, "_SUPPORTED_CURLVERSION", "7.43.0");
  for (size_t i = 0; i < sizeof(kErrorNames) / sizeof(kErrorNames[0]); ++i)
    SetNumber(L, kErrorNames[i], static_cast<lua_Number>(i));
  for (const TOptDef& o : kOptions) SetNumber(L, std::string("OPT_") + o.name, static_cast<lua_Number>(o.number));
  for (const auto& v : kValues) SetNumber(L, v.name, v.value);
  for (const auto& i : kInfos) SetNumber(L, std::string("INFO_") + i.name, static_cast<lua_Number>(i.number));
  return 1;
}
