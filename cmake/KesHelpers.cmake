# kes_remove_below(LIST FOLDER): removes from the list variable LIST every path below FOLDER. The
# paths are compared as text, never read as a pattern: a clone below a folder named "C++", "(old)"
# or with a "$" leaves out what it names, as any other clone does.
function(kes_remove_below list folder)
  set(_krb_kept "")
  foreach(_krb_path IN LISTS ${list})
    string(FIND "${_krb_path}" "${folder}/" _krb_pos)
    if(NOT _krb_pos EQUAL 0)
      list(APPEND _krb_kept "${_krb_path}")
    endif()
  endforeach()
  set(${list} "${_krb_kept}" PARENT_SCOPE)
endfunction()

# kes_glob_folder(VAR FOLDER): FOLDER as the start of a file(GLOB) pattern that matches FOLDER
# itself and nothing else. The pattern reads "[", "]", "*" and "?" as wildcards, also in the folder's
# part; each stands there in brackets of its own ("[old]" -> "[[]old[]]"), which match it alone.
function(kes_glob_folder var folder)
  string(REGEX REPLACE "([][*?])" "[\\1]" _kgf_folder "${folder}")
  set(${var} "${_kgf_folder}" PARENT_SCOPE)
endfunction()

# kes_add_library(NAME deps... [PRIVATE deps...] [EXCLUDE_FILES file...]): a static library of every
# .cpp under src/NAME (recursively), called from src/NAME/CMakeLists.txt. NAME may be a sub-folder
# ("ruvarero/control" -> kes_ruvarero_control). The deps are public (users of the library link them
# too), those after PRIVATE the library's own. A sub-folder with a CMakeLists.txt of its own is a
# library of its own and is left out of its parent folder's library; EXCLUDE_FILES names files
# (relative to src/NAME) left out too. Every library is listed in the global property KES_LIBRARIES
# (the layering check reads it).
function(kes_add_library name)
  cmake_parse_arguments(PARSE_ARGV 1 _kal "" "" "PRIVATE;EXCLUDE_FILES")
  set(_deps ${_kal_UNPARSED_ARGUMENTS})
  set(_dir ${CMAKE_SOURCE_DIR}/src/${name})
  if(NOT _dir STREQUAL CMAKE_CURRENT_SOURCE_DIR)
    message(FATAL_ERROR "kes_add_library(${name}) belongs in src/${name}/CMakeLists.txt")
  endif()
  string(REPLACE "/" "_" _target "kes_${name}")
  kes_glob_folder(_glob_dir "${_dir}")
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS "${_glob_dir}/*.cpp")
  file(GLOB_RECURSE _own_lists "${_glob_dir}/*/CMakeLists.txt")
  foreach(_list IN LISTS _own_lists)
    get_filename_component(_sub ${_list} DIRECTORY)
    kes_remove_below(_srcs "${_sub}")
  endforeach()
  foreach(_f IN LISTS _kal_EXCLUDE_FILES)
    list(REMOVE_ITEM _srcs ${_dir}/${_f})
  endforeach()
  if(_srcs)
    add_library(${_target} STATIC ${_srcs})
    target_include_directories(${_target} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${_target} PUBLIC ${_deps} Threads::Threads)
    if(_kal_PRIVATE)
      target_link_libraries(${_target} PRIVATE ${_kal_PRIVATE})
    endif()
  else()
    add_library(${_target} INTERFACE)
    target_include_directories(${_target} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${_target} INTERFACE ${_deps} ${_kal_PRIVATE})
  endif()
  set_property(GLOBAL APPEND PROPERTY KES_LIBRARIES ${_target})
  set_property(TARGET ${_target} PROPERTY KES_SOURCE_FOLDER ${name})
endfunction()

# kes_write_library_graph(FILE): writes every library of KES_LIBRARIES with its folder below src/ and
# the libraries it links directly, one a line ("target|folder|dep;dep"), for the layering check.
# Called deferred at the end of the top-level CMakeLists.txt, once every library has its dependencies.
function(kes_write_library_graph file)
  get_property(_libs GLOBAL PROPERTY KES_LIBRARIES)
  set(_text "")
  foreach(_lib IN LISTS _libs)
    get_target_property(_folder ${_lib} KES_SOURCE_FOLDER)
    get_target_property(_type ${_lib} TYPE)
    if(_type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(_links ${_lib} INTERFACE_LINK_LIBRARIES)
    else()
      get_target_property(_links ${_lib} LINK_LIBRARIES)
    endif()
    set(_deps "")
    foreach(_l IN LISTS _links)
      if(_l IN_LIST _libs)
        list(APPEND _deps ${_l})
      endif()
    endforeach()
    string(APPEND _text "${_lib}|${_folder}|${_deps}\n")
  endforeach()
  file(WRITE ${file} "${_text}")
endfunction()

# The time limit of one GoogleTest case, and of any other test without a limit of its own
# (seconds). The tests wait for what they wait for without a limit of their own, so this is what
# ends one that hangs; a case takes seconds under the sanitizers, which a machine busy with other
# work (or one of two cores) stretches many times over.
set(KES_TEST_CASE_TIMEOUT 900)

# kes_add_test_dir(NAME deps...): one GoogleTest program of every *Test.cpp under tests/NAME;
# NAME may be a sub-folder ("ruvarero/main" -> ruvarero_main_tests). Sub-folders listed in
# KES_OWN_TEST_DIRS have a program of their own and are left out of their parent's program.
function(kes_add_test_dir name)
  kes_glob_folder(_glob_dir "${CMAKE_SOURCE_DIR}/tests/${name}")
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS "${_glob_dir}/*Test.cpp")
  foreach(_sub IN LISTS KES_OWN_TEST_DIRS)
    string(FIND "${_sub}" "${name}/" _pos)
    if(_pos EQUAL 0)
      kes_remove_below(_srcs "${CMAKE_SOURCE_DIR}/tests/${_sub}")
    endif()
  endforeach()
  if(NOT _srcs)
    return()
  endif()
  string(REPLACE "/" "_" _tname "${name}")
  add_executable(${_tname}_tests ${_srcs})
  target_link_libraries(${_tname}_tests PRIVATE kes_testsupport ${ARGN} GTest::gtest GTest::gmock)
  gtest_discover_tests(${_tname}_tests
    DISCOVERY_MODE PRE_TEST
    # Listing the tests starts a large sanitized program, which a busy machine can keep for far
    # longer than CMake's default 5 s.
    DISCOVERY_TIMEOUT 300
    # Run in the build tree, so that nothing a test leaves behind (a crash report) lands in the sources.
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    PROPERTIES LABELS "${_tname}" TIMEOUT ${KES_TEST_CASE_TIMEOUT} ENVIRONMENT "KES_TEST_DATA=${CMAKE_SOURCE_DIR}/tests/data")
endfunction()

# kes_add_fuzz(NAME SOURCE deps...): a fuzz target (LLVMFuzzerTestOneInput) linked with our own
# mutation driver, registered as a short, bounded CTest run labelled "fuzz".
function(kes_add_fuzz name source)
  add_executable(fuzz_${name} ${source})
  target_link_libraries(fuzz_${name} PRIVATE kes_fuzzdriver ${ARGN})
  add_test(NAME fuzz_${name} COMMAND fuzz_${name} --seconds 10 --seed 1)
  set_tests_properties(fuzz_${name} PROPERTIES LABELS fuzz TIMEOUT 120
    ENVIRONMENT "KES_TEST_DATA=${CMAKE_SOURCE_DIR}/tests/data")
endfunction()
