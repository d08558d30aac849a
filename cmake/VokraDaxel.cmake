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

# vokra_daxel_embed(<target> <file> <namespace> <name>)
# Builds the bytes of <file> into <target> as `const std::span<const unsigned char>
# <namespace>::<name>` (declare it in a header of the target).
function(vokra_daxel_embed target file namespace name)
  get_filename_component(input ${file} ABSOLUTE)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/embedded_${name}.cpp)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DNAMESPACE=${namespace}
            -DNAME=${name} -P ${PROJECT_SOURCE_DIR}/cmake/embed_bytes.cmake
    DEPENDS ${input} ${PROJECT_SOURCE_DIR}/cmake/embed_bytes.cmake
    COMMENT "Building ${file} into the program"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()
