# kes_add_library(NAME deps...): a static library of every .cpp under src/NAME (recursively).
function(kes_add_library name)
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${name}/*.cpp)
  if(_srcs)
    add_library(kes_${name} STATIC ${_srcs})
    target_include_directories(kes_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(kes_${name} PUBLIC ${ARGN} Threads::Threads)
  else()
    add_library(kes_${name} INTERFACE)
    target_include_directories(kes_${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(kes_${name} INTERFACE ${ARGN})
  endif()
endfunction()

# kes_add_test_dir(NAME deps...): one GoogleTest program of every *Test.cpp under tests/NAME.
function(kes_add_test_dir name)
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${name}/*Test.cpp)
  if(NOT _srcs)
    return()
  endif()
  string(REPLACE "/" "_" _tname "${name}")
  add_executable(${_tname}_tests ${_srcs})
  target_link_libraries(${_tname}_tests PRIVATE kes_testsupport ${ARGN} GTest::gtest GTest::gmock)
  gtest_discover_tests(${_tname}_tests
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/tests
    PROPERTIES LABELS "${_tname}" ENVIRONMENT "KES_TEST_DATA=${CMAKE_SOURCE_DIR}/tests/data")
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
