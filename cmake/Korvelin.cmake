# Build helpers shared by every folder.
#
# korvelin_library(<name> [DEPS <public libs>...] [PRIVATE_DEPS <libs>...] [SOURCES <extra>...])
#   A static library made of every .cpp in the calling folder (and SOURCES).
#   Headers are included from the project root ("engine/core/X.h") or, for the
#   platform layers, from platform/ ("win32/kernel/X.h").
function(korvelin_library name)
  cmake_parse_arguments(A "" "" "DEPS;PRIVATE_DEPS;SOURCES" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${srcs} ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/platform)
  target_link_libraries(${name} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
endfunction()

# Every test program links korvelin_test_common: the sanitizer's settings and the locale of the
# German pass, compiled once, with GoogleTest's headers precompiled once for all the programs (the
# heaviest part of every test file; a sanitized build's compiled header is over 100 MB, and one per
# program took half of the build's disk).
function(korvelin_test_common)
  if(TARGET korvelin_test_common)
    return()
  endif()
  add_library(korvelin_test_common OBJECT ${PROJECT_SOURCE_DIR}/tests/support/LeakSuppressions.cpp
              ${PROJECT_SOURCE_DIR}/tests/support/ProcessLocale.cpp)
  korvelin_test_settings(korvelin_test_common)
  # Compiled as the programs' own sources are (a compiled header made for position-independent
  # code of a library does not serve an executable's).
  set_target_properties(korvelin_test_common PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(korvelin_test_common PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
  target_link_libraries(korvelin_test_common PRIVATE GTest::gtest GTest::gtest_main GTest::gmock)
  target_precompile_headers(korvelin_test_common PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
endfunction()

# What a test program's sources and the shared compiled header are compiled with alike: a compiled
# header serves only sources whose macros it was made with (-pthread's _REENTRANT among them, which
# the programs that link a library of glib's have from its flags anyway).
function(korvelin_test_settings name)
  target_compile_options(${name} PRIVATE -pthread)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/platform
                             ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    KORVELIN_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
    KORVELIN_SHARED_TESTDATA="${PROJECT_SOURCE_DIR}/../shared/testdata")
endfunction()

# korvelin_test(<name> LABEL unit|gl|gui LIBS <libs>... [SOURCES <extra>...] [TIMEOUT <s>])
#   One GoogleTest program per library, made of every .cpp in the calling folder,
#   registered with CTest under the label.
function(korvelin_test name)
  cmake_parse_arguments(A "" "LABEL;TIMEOUT" "LIBS;SOURCES" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  korvelin_test_common()
  add_executable(${name} ${srcs} ${A_SOURCES})
  korvelin_test_settings(${name})
  target_link_libraries(${name} PRIVATE korvelin_test_common ${A_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_precompile_headers(${name} REUSE_FROM korvelin_test_common)
  add_test(NAME ${name} COMMAND ${KORVELIN_TEST_RUNNER} $<TARGET_FILE:${name}>)
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 600)
  endif()
  set_tests_properties(${name} PROPERTIES LABELS ${A_LABEL} TIMEOUT ${A_TIMEOUT})
  if(A_LABEL STREQUAL "gui")
    # gui tests share one X server: they move the pointer and focus and read pixels back from
    # the screen, so they run one at a time.
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK x11_input)
  endif()
endfunction()

# korvelin_failing_new(<test> [MALLOC])
#   The test program's own `new` and `new[]` (every form) go through tests/support/FailingNew.cpp,
#   where a test can make them fail (testsupport::FailNthAllocation, SetNewRefusal); with MALLOC
#   its own malloc, calloc and realloc too (tests/support/FailingMalloc.cpp).
function(korvelin_failing_new name)
  cmake_parse_arguments(A "MALLOC" "" "" ${ARGN})
  target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/FailingNew.cpp)
  set(syms _Znwm _Znam _ZnwmRKSt9nothrow_t _ZnamRKSt9nothrow_t _ZnwmSt11align_val_t
           _ZnamSt11align_val_t _ZnwmSt11align_val_tRKSt9nothrow_t _ZnamSt11align_val_tRKSt9nothrow_t)
  if(A_MALLOC)
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/FailingMalloc.cpp)
    list(APPEND syms malloc calloc realloc)
  endif()
  foreach(sym ${syms})
    target_link_options(${name} PRIVATE -Wl,--wrap=${sym})
  endforeach()
endfunction()

# korvelin_refused_thread_starts(<test>)
#   The test program's own pthread_create calls go through tests/support/RefusedThreadStarts.cpp,
#   where a test can have the system refuse them (testsupport::RefusedThreadStarts).
function(korvelin_refused_thread_starts name)
  target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/RefusedThreadStarts.cpp)
  target_link_options(${name} PRIVATE -Wl,--wrap=pthread_create)
endfunction()

# korvelin_driver_doubles(<test>)
#   A few of the OpenGL driver's entry points go through tests/support/DriverDoubles.cpp, where a
#   test can make them fail as the driver does where its memory runs out.
function(korvelin_driver_doubles name)
  target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/DriverDoubles.cpp)
  foreach(sym glDrawArrays glCompileShader glShaderSource glGetError glTexImage2D glTexSubImage2D glBufferData
              glRenderbufferStorageMultisample glCheckFramebufferStatus eglInitialize)
    target_link_options(${name} PRIVATE -Wl,--wrap=${sym})
  endforeach()
endfunction()

# korvelin_counted_parts(<test>)
#   The engine's textures, materials and models alive in the test program are counted
#   (tests/support/LiveParts.h): the base part's constructors and destructor go through
#   tests/support/LiveParts.cpp.
function(korvelin_counted_parts name)
  target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/LiveParts.cpp)
  foreach(sym _ZN11LoadedPart_C2Ev _ZN11LoadedPart_C2EP10LoadRecord _ZN11LoadedPart_D2Ev)
    target_link_options(${name} PRIVATE -Wl,--wrap=${sym})
  endforeach()
endfunction()

# korvelin_failing_library_malloc(<test>)
#   The test program defines the malloc family (tests/support/FailingLibraryMalloc.cpp), so that a
#   test can refuse the allocations that shared libraries make themselves
#   (testsupport::FailNthLibraryAllocation).
function(korvelin_failing_library_malloc name)
  target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/FailingLibraryMalloc.cpp)
  foreach(sym malloc calloc realloc posix_memalign aligned_alloc memalign)
    target_link_options(${name} PRIVATE -Wl,--export-dynamic-symbol=${sym})
  endforeach()
endfunction()

# korvelin_fuzz(<name> SOURCE <file> LIBS <libs>...)
#   With KORVELIN_FUZZ (clang): a libFuzzer target. In the test build: the same entry point linked
#   with a replay driver that runs every input of tests/fuzz/corpus/<name> through it under the
#   test build's sanitizers, registered with CTest under the label fuzz.
function(korvelin_fuzz name)
  cmake_parse_arguments(A "" "SOURCE" "LIBS" ${ARGN})
  if(KORVELIN_FUZZ)
    add_executable(${name} ${A_SOURCE} ${PROJECT_SOURCE_DIR}/tests/support/LeakSuppressions.cpp)
    target_link_libraries(${name} PRIVATE ${A_LIBS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  elseif(KORVELIN_TESTS)
    if(NOT TARGET korvelin_fuzz_replay)
      add_library(korvelin_fuzz_replay OBJECT ${PROJECT_SOURCE_DIR}/tests/fuzz/ReplayMain.cpp
                  ${PROJECT_SOURCE_DIR}/tests/support/LeakSuppressions.cpp
                  ${PROJECT_SOURCE_DIR}/tests/support/ProcessLocale.cpp)
    endif()
    add_executable(${name} ${A_SOURCE} $<TARGET_OBJECTS:korvelin_fuzz_replay>)
    target_link_libraries(${name} PRIVATE ${A_LIBS})
    add_test(NAME ${name} COMMAND ${KORVELIN_TEST_RUNNER} $<TARGET_FILE:${name}> ${PROJECT_SOURCE_DIR}/tests/fuzz/corpus/${name})
    set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 300)
  else()
    return()
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/platform
                             ${PROJECT_SOURCE_DIR}/tests)
  set_property(GLOBAL APPEND PROPERTY KORVELIN_FUZZ_TARGETS ${name})
endfunction()

# korvelin_resources(<target> <script.rc> [INCLUDE_DIRS <folders>...])
#   Compiles a resource script with korvelin-rc at build time into a source of the target itself
#   (so the start-up registration cannot be dropped by the linker) and links the kernel layer
#   that finds the resources. The compiler reports every header and data file it reads, so an
#   edit of any of them rebuilds; a faulty script fails the build with "file:line: message".
function(korvelin_resources target script)
  cmake_parse_arguments(A "" "" "INCLUDE_DIRS" ${ARGN})
  get_target_property(type ${target} TYPE)
  if(NOT type STREQUAL "EXECUTABLE")
    # A static library would let the linker drop the registration.
    message(FATAL_ERROR "korvelin_resources: attach ${script} to the program, not to ${type} ${target}")
  endif()
  get_filename_component(script_path ${script} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  get_filename_component(stem ${script} NAME_WE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_${stem}_rc.cpp)
  set(include_args)
  foreach(dir ${A_INCLUDE_DIRS})
    get_filename_component(dir_path ${dir} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND include_args -I ${dir_path})
  endforeach()
  add_custom_command(
    OUTPUT ${out}
    COMMAND korvelin-rc ${include_args} --depfile ${out}.d -o ${out} ${script_path}
    DEPENDS ${script_path} korvelin-rc
    DEPFILE ${out}.d
    COMMENT "Compiling resource script ${script}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
  target_link_libraries(${target} PRIVATE win32_kernel)
endfunction()
