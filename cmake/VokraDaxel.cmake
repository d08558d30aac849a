# vokra_daxel_test(<name> SOURCES <files...> LIBS <targets...>)
# One GoogleTest executable, its cases discovered by CTest when the tests run.
function(vokra_daxel_test name)
  if(NOT VOKRA_DAXEL_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "VOKRA_DAXEL_SOURCE=${PROJECT_SOURCE_DIR}")
endfunction()

# vokra_daxel_fuzz(<name> SOURCES <files...> LIBS <targets...>)
# A libFuzzer target, built only with -DVOKRA_DAXEL_FUZZ=ON and clang.
function(vokra_daxel_fuzz name)
  if(NOT VOKRA_DAXEL_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()
