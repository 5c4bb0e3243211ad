# Shared target helpers: every library, test and benchmark is declared through these so that
# warnings, sanitizers and test registration are the same everywhere.

set(ZR_WARNINGS -Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Wimplicit-fallthrough)
# Flags one compiler knows and the other does not go per compiler (phones build with clang).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # Locals hiding locals; clang's -Wshadow also flags parameters named like members.
  list(APPEND ZR_WARNINGS -Wshadow=local)
endif()

# Every test program links most of the client, so each is hundreds of megabytes and the three
# build trees outgrow a CI machine's disk: compressed debug sections and packed relative
# relocations take them to about half.
add_compile_options(-gz)
add_link_options(-Wl,--compress-debug-sections=zlib -Wl,-z,pack-relative-relocs)

add_library(zr_options INTERFACE)
target_compile_options(zr_options INTERFACE ${ZR_WARNINGS})
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # Debian's fmt library is built by gcc, and clang mangles some of its template members
  # differently (the link fails): under clang fmt is used header-only.
  target_compile_definitions(zr_options INTERFACE FMT_HEADER_ONLY)
endif()
if(ZR_WERROR)
  target_compile_options(zr_options INTERFACE -Werror)
endif()
if(ZR_SANITIZE)
  set(_zr_san -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_compile_options(zr_options INTERFACE ${_zr_san})
  target_link_options(zr_options INTERFACE ${_zr_san})
  target_compile_definitions(zr_options INTERFACE ZR_SANITIZED=1)
endif()

# zr_library(<name> [INTERFACE] SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# Public headers live in <folder>/include; sources anywhere in the folder.
function(zr_library name)
  cmake_parse_arguments(A "INTERFACE" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  if(A_INTERFACE OR NOT A_SOURCES)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${CMAKE_CURRENT_SOURCE_DIR}/include")
    target_link_libraries(${name} INTERFACE zr_options ${A_DEPS})
  else()
    add_library(${name} STATIC ${A_SOURCES})
    target_include_directories(${name} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/include"
                                       PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/src")
    target_link_libraries(${name} PUBLIC zr_options ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
  endif()
endfunction()

# zr_test(<name> SOURCES ... [DEPS ...] [LABELS ...])
# One GoogleTest executable; every TEST becomes a CTest test (listed when ctest runs, so the
# build never executes test binaries).
function(zr_test name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE zr_options ${A_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  set(props TIMEOUT 300)
  if(A_LABELS)
    list(APPEND props LABELS "${A_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                       WORKING_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}"
                       PROPERTIES ${props})
endfunction()

# zr_bench(<name> SOURCES ... [DEPS ...])
function(zr_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE zr_options ${A_DEPS} benchmark::benchmark)
  # The shared reporter that prints ratios of medians.
  target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}/bench/common")
  set_property(GLOBAL APPEND PROPERTY ZR_BENCHMARKS ${name})
endfunction()
