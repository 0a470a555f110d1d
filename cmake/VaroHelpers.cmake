# varo_add_test(NAME name SOURCES a.cpp b.cpp LIBS lib1 lib2 [LABELS l1 l2])
# One GoogleTest executable per test folder; every TEST becomes its own CTest test.
function(varo_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${T_NAME} PRIVATE VARO_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
                                               VARO_TEST_OUTPUT_DIR="${CMAKE_CURRENT_BINARY_DIR}")
  if(VARO_ASAN)
    # The suites' own sources are most of the sanitizer build's compile time and run once per test:
    # unoptimised they compile in half the time, while the code under test keeps its optimisation.
    target_compile_options(${T_NAME} PRIVATE -O0)
  endif()
  set(props TIMEOUT 300)
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()

# varo_add_bench(NAME name SOURCES a.cpp LIBS lib1)
function(varo_add_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# varo_add_fuzz_target(NAME name SOURCES a.cpp LIBS lib1 lib2 RUNS n [INSTRUMENT lib1 ...])
# A libFuzzer program of tests/fuzz (only in a build with VARO_FUZZ). INSTRUMENT names the libraries whose
# code it reads through: they get the coverage feedback that steers the fuzzer. After linking, the program
# writes its own seeds (its header bytes in front of the golden files it names). CTest runs its fixed run
# (label "fuzz"): the seeds, then RUNS inputs made from them with the seed VARO_FUZZ_SEED, the same every
# time (chosen to take a few seconds); `make fuzz` lets libFuzzer explore for a given time. Corpora stay in
# the build folder.
set(VARO_FUZZ_SEED 1 CACHE STRING "The seed of the fuzz targets' fixed runs in make test")
function(varo_add_fuzz_target)
  cmake_parse_arguments(F "" "NAME;RUNS" "SOURCES;LIBS;INSTRUMENT" ${ARGN})
  add_executable(${F_NAME} ${F_SOURCES})
  target_link_libraries(${F_NAME} PRIVATE varo_fuzz_support ${F_LIBS})
  target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  foreach(lib ${F_INSTRUMENT})
    target_compile_options(${lib} PRIVATE -fsanitize=fuzzer-no-link)
  endforeach()
  set(seeds ${VARO_FUZZ_DIR}/seeds/${F_NAME})
  add_custom_command(TARGET ${F_NAME} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${seeds}
    COMMAND ${CMAKE_COMMAND} -E env VARO_FUZZ_WRITE_SEEDS=${seeds} $<TARGET_FILE:${F_NAME}>
    COMMENT "Writing the seeds of ${F_NAME}")
  # No TIMEOUT property: a fixed run ends after its inputs (each one has 10 s), and `make fuzz` gives ctest a
  # limit to match its longer runs.
  add_test(NAME ${F_NAME}
    COMMAND ${PROJECT_SOURCE_DIR}/tests/fuzz/run-target.sh ${F_NAME} $<TARGET_FILE:${F_NAME}> ${VARO_FUZZ_DIR}
            ${F_RUNS} ${VARO_FUZZ_SEED})
  set_tests_properties(${F_NAME} PROPERTIES LABELS fuzz ENVIRONMENT "VARO_FUZZ_DICT=${VARO_FUZZ_DICT}")
  add_dependencies(varo_fuzz_targets ${F_NAME})
endfunction()
