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

# Picture codecs: libpng, libwebp (decoder and encoder), libjpeg-turbo's libjpeg 6.2 interface.
pkg_check_modules(LIBPNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(LIBWEBP REQUIRED IMPORTED_TARGET libwebp)
find_package(JPEG REQUIRED)

# Fonts: FreeType renders TrueType and OpenType glyphs; fontconfig finds installed system fonts.
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
