# Third-party libraries, all from Debian packages (scripts/install-deps.sh).
find_package(PkgConfig REQUIRED)
find_package(ZLIB REQUIRED)
find_package(Threads REQUIRED)

# wxWidgets: only the base library (strings, logging, files, single instance); never the GUI.
find_program(WX_CONFIG wx-config REQUIRED)
execute_process(COMMAND ${WX_CONFIG} --cxxflags base OUTPUT_VARIABLE _wx_cxxflags OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${WX_CONFIG} --libs base OUTPUT_VARIABLE _wx_libs OUTPUT_STRIP_TRAILING_WHITESPACE)
separate_arguments(_wx_cxxflags UNIX_COMMAND "${_wx_cxxflags}")
separate_arguments(_wx_libs UNIX_COMMAND "${_wx_libs}")
add_library(Kes::wxbase INTERFACE IMPORTED)
set(_wx_incs "")
set(_wx_defs "")
foreach(flag IN LISTS _wx_cxxflags)
  if(flag MATCHES "^-I(.*)")
    list(APPEND _wx_incs "${CMAKE_MATCH_1}")
  elseif(flag MATCHES "^-D(.*)")
    list(APPEND _wx_defs "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(REMOVE_ITEM _wx_defs "__WXGTK__")
set_target_properties(Kes::wxbase PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${_wx_incs}"
  INTERFACE_COMPILE_DEFINITIONS "${_wx_defs}"
  INTERFACE_LINK_LIBRARIES "${_wx_libs}")

pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(GLEW REQUIRED IMPORTED_TARGET glew)
pkg_check_modules(GLU REQUIRED IMPORTED_TARGET glu)
pkg_check_modules(OPENAL REQUIRED IMPORTED_TARGET openal)
pkg_check_modules(SWSCALE REQUIRED IMPORTED_TARGET libswscale)
pkg_check_modules(AVUTIL REQUIRED IMPORTED_TARGET libavutil)
pkg_check_modules(AVCODEC REQUIRED IMPORTED_TARGET libavcodec)
find_package(OpenGL REQUIRED)
# The window system's connection, watched through Xlib (platform).
find_package(X11 REQUIRED)

# Picture codecs: libpng, libwebp (decoder and encoder), libjpeg-turbo's libjpeg 6.2 interface.
pkg_check_modules(LIBPNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(LIBWEBP REQUIRED IMPORTED_TARGET libwebp)
find_package(JPEG REQUIRED)
pkg_check_modules(ASSIMP REQUIRED IMPORTED_TARGET assimp)

# Sound decoding: Ogg Vorbis, Ogg Opus and, for every other format, FFmpeg with libswresample.
foreach(_m VORBISFILE:vorbisfile OPUSFILE:opusfile AVFORMAT:libavformat SWRESAMPLE:libswresample)
  string(REPLACE ":" ";" _m "${_m}")
  list(GET _m 0 _var)
  list(GET _m 1 _mod)
  if(NOT TARGET PkgConfig::${_var})
    pkg_check_modules(${_var} REQUIRED IMPORTED_TARGET ${_mod})
  endif()
endforeach()

# The player opens FFmpeg's libraries and libcurl when it first needs them instead of linking them:
# Kes::ffmpeg_headers and Kes::curl_headers carry the headers and the file names (sonames) of the
# libraries found here, the ones a linked build would load.
function(kes_library_soname out module library)
  foreach(_lib IN LISTS ${module}_LINK_LIBRARIES)
    if(_lib MATCHES "/lib${library}\\.so")
      execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${_lib} OUTPUT_VARIABLE _dump RESULT_VARIABLE _rc)
      if(_rc EQUAL 0 AND _dump MATCHES "SONAME +([^\n ]+)")
        set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
  message(FATAL_ERROR "No shared library file name found for lib${library} in ${${module}_LINK_LIBRARIES}")
endfunction()
add_library(Kes::ffmpeg_headers INTERFACE IMPORTED)
foreach(_m AVUTIL:avutil SWSCALE:swscale SWRESAMPLE:swresample AVCODEC:avcodec AVFORMAT:avformat)
  string(REPLACE ":" ";" _m "${_m}")
  list(GET _m 0 _var)
  list(GET _m 1 _lib)
  kes_library_soname(_soname ${_var} ${_lib})
  get_target_property(_incs PkgConfig::${_var} INTERFACE_INCLUDE_DIRECTORIES)
  if(_incs)
    set_property(TARGET Kes::ffmpeg_headers APPEND PROPERTY INTERFACE_INCLUDE_DIRECTORIES ${_incs})
  endif()
  set_property(TARGET Kes::ffmpeg_headers APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS
    "KES_FFMPEG_${_var}_FILE=\"${_soname}\"")
endforeach()

# Scripting: LuaJIT (Lua 5.1 API) and the compiled cores of LuaSocket, LuaFileSystem and lrexlib
# over PCRE2, linked statically from Debian's archives. Their pkg-config files require a "lua5.1"
# package that LuaJIT does not provide, so the archives are found directly.
pkg_check_modules(LUAJIT REQUIRED IMPORTED_TARGET luajit)
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
foreach(_luamod socket mime filesystem rex-pcre2)
  string(TOUPPER "${_luamod}" _luavar)
  string(REPLACE "-" "_" _luavar "${_luavar}")
  find_library(KES_LUA_${_luavar}_ARCHIVE NAMES liblua5.1-${_luamod}.a REQUIRED)
endforeach()
# Debian's LuaSocket and lrexlib archives both define an internal `buffer_init`; the build links a
# copy of the lrexlib archive with its own one renamed, so that each library keeps its function.
find_program(KES_OBJCOPY NAMES objcopy REQUIRED)
set(KES_LUA_REX_ARCHIVE_RENAMED ${CMAKE_BINARY_DIR}/lualibs/liblua5.1-rex-pcre2-kes.a)
add_custom_command(OUTPUT ${KES_LUA_REX_ARCHIVE_RENAMED}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/lualibs
  COMMAND ${KES_OBJCOPY} --redefine-sym buffer_init=kes_rex_buffer_init ${KES_LUA_REX_PCRE2_ARCHIVE}
    ${KES_LUA_REX_ARCHIVE_RENAMED}
  DEPENDS ${KES_LUA_REX_PCRE2_ARCHIVE} VERBATIM)
add_custom_target(kes_lua_rex_archive DEPENDS ${KES_LUA_REX_ARCHIVE_RENAMED})
add_library(Kes::luamodules INTERFACE IMPORTED)
set_target_properties(Kes::luamodules PROPERTIES INTERFACE_LINK_LIBRARIES
  "${KES_LUA_SOCKET_ARCHIVE};${KES_LUA_MIME_ARCHIVE};${KES_LUA_FILESYSTEM_ARCHIVE};${KES_LUA_REX_ARCHIVE_RENAMED};PkgConfig::PCRE2;PkgConfig::LUAJIT")

# Regular expressions for the script editor's colouring (PCRE), and libcurl for the scripts' transfers.
pkg_check_modules(PCRE1 REQUIRED IMPORTED_TARGET libpcre)
pkg_check_modules(LIBCURL REQUIRED IMPORTED_TARGET libcurl)
kes_library_soname(_soname LIBCURL curl)
add_library(Kes::curl_headers INTERFACE IMPORTED)
get_target_property(_incs PkgConfig::LIBCURL INTERFACE_INCLUDE_DIRECTORIES)
if(_incs)
  set_property(TARGET Kes::curl_headers APPEND PROPERTY INTERFACE_INCLUDE_DIRECTORIES ${_incs})
endif()
# Calls go through a table of function pointers, where curl's type-checking macros cannot apply.
set_property(TARGET Kes::curl_headers APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS
  "KES_CURL_FILE=\"${_soname}\"" CURL_DISABLE_TYPECHECK)

# Fonts: FreeType renders TrueType and OpenType glyphs; fontconfig finds installed system fonts.
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)

# DXT compression on the CPU: NVIDIA Texture Tools (no pkg-config file; the header and the library).
find_path(KES_NVTT_INCLUDE_DIR nvtt/nvtt.h REQUIRED)
find_library(KES_NVTT_LIBRARY NAMES nvtt REQUIRED)
add_library(Kes::nvtt INTERFACE IMPORTED)
set_target_properties(Kes::nvtt PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${KES_NVTT_INCLUDE_DIR}"
  INTERFACE_LINK_LIBRARIES "${KES_NVTT_LIBRARY}")
