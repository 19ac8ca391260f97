# Shared build helpers: one way to declare a library, a test and a benchmark.

set(VANTOR_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)

function(vantor_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wnon-virtual-dtor
                                           -Wno-missing-field-initializers
                                           $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local>)
  if(VANTOR_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

if(VANTOR_FUZZ)
  # Every library is instrumented for coverage; only the fuzz executables link libFuzzer's main.
  # The `function` check is off so that the whole app builds and runs under the others (with
  # clang 14 it reports the inbox's fetch callbacks).
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize=function)
elseif(VANTOR_SANITIZE)
  # An undefined-behaviour report ends the process, so the test that caused it fails.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()
# Run its tests with `ctest --preset tsan`, which reads cmake/tsan.supp.
if(VANTOR_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  # Asio orders a completed operation's memory with a bare atomic_thread_fence, which the thread
  # sanitizer cannot model (gcc's -Wtsan says so). Every operation here also crosses threads
  # through the scheduler's mutex, which the sanitizer does see, so the fence adds nothing it
  # could check: build Asio's fence-free variant instead of reading past the warning.
  add_compile_definitions(BOOST_ASIO_DISABLE_FENCED_BLOCK)
endif()

# vantor_add_library(name SOURCES ... [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
function(vantor_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${VANTOR_ROOT})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  vantor_warnings(${name})
endfunction()

# vantor_add_test(name SOURCES ... DEPS ...): a GoogleTest executable registered with CTest.
function(vantor_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${VANTOR_ROOT})
  target_compile_definitions(${name} PRIVATE VANTOR_CONTENT_DIR="${VANTOR_ROOT}/content"
                                             VANTOR_TEST_DATA_DIR="${VANTOR_ROOT}/tests/data")
  vantor_warnings(${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  gtest_discover_tests(${name} NO_PRETTY_VALUES DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "${ARG_LABELS}")
endfunction()

# vantor_add_bench(name SOURCES ... DEPS ...)
function(vantor_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  target_include_directories(${name} PRIVATE ${VANTOR_ROOT})
  target_compile_definitions(${name} PRIVATE VANTOR_CONTENT_DIR="${VANTOR_ROOT}/content")
  vantor_warnings(${name})
endfunction()
