# Sanitized builds and the libFuzzer targets. One clang build with SAYO_SANITIZE=address,undefined and SAYO_FUZZ=ON
# serves both `make test-asan` and `make fuzz` (tests/fuzz): every object carries the fuzzer's coverage hooks
# (fuzzer-no-link), which cost the unit tests little, so the sanitized objects are compiled once.
#
# Qt and the other system libraries are not instrumented. The vptr check is off: it compares type information
# across the uninstrumented Qt libraries and reports classes it cannot see. Leak reports and the other run-time
# settings live in cmake/sanitizers/ and are passed through the environment by the Makefile.
set(SAYO_SANITIZE "" CACHE STRING "Sanitizers for every object: address,undefined or thread (empty: none)")
option(SAYO_FUZZ "Build the libFuzzer targets of tests/fuzz (clang only)" OFF)

if(SAYO_SANITIZE)
  add_compile_options(-fsanitize=${SAYO_SANITIZE} -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${SAYO_SANITIZE})
  if(SAYO_SANITIZE MATCHES "undefined")
    # An undefined-behaviour report fails the test instead of scrolling by.
    add_compile_options(-fno-sanitize-recover=undefined -fno-sanitize=vptr)
    add_link_options(-fno-sanitize=vptr)
  endif()
endif()

if(SAYO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "SAYO_FUZZ needs clang (libFuzzer): configure with -DCMAKE_CXX_COMPILER=clang++")
  endif()
  if(NOT SAYO_SANITIZE MATCHES "address")
    message(FATAL_ERROR "SAYO_FUZZ needs SAYO_SANITIZE=address,undefined: libFuzzer's hooks come with its runtime")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
