# Shared build rules: warnings, sanitizers, the Windows cross build and the per-area helpers.

if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  set(CORVANE_WINDOWS ON)
  set(CORVANE_PLATFORM_BACKEND win32)
else()
  set(CORVANE_WINDOWS OFF)
  set(CORVANE_PLATFORM_BACKEND posix)
endif()

add_compile_options(-Wall -Wextra)
option(CORVANE_WERROR "Treat warnings as errors" OFF)
if(CORVANE_WERROR)
  add_compile_options(-Werror)
endif()
add_compile_definitions(FMT_HEADER_ONLY)

# Every test program links most of the program, so the tree's size is its size times some two hundred.
# Debug sections are compressed (line tables are most of a plain program). The alignment and null checks of
# the undefined-behaviour sanitizer put a record of every pointer use in the binary, and the address
# sanitizer's guards around globals a descriptor and relocations for every string literal of every header
# (half of a program); the address sanitizer already stops at a null dereference, and heap and stack
# overflows are still caught. Without this the build trees outgrew the disk.
if(NOT CORVANE_WINDOWS)
  add_link_options(-Wl,--compress-debug-sections=zlib)
endif()
# Where the disk is short (CI), programs keep their symbols but not their line tables (a report or a stack
# dump still names every function), and the address sanitizer's are not position independent, which spares a
# relocation for every pointer the sanitizers' metadata holds: together half their size.
option(CORVANE_LINK_STRIP_DEBUG "Link programs without their debug sections" OFF)
if(CORVANE_LINK_STRIP_DEBUG AND NOT CORVANE_WINDOWS)
  add_link_options(-Wl,--strip-debug)
  if(CORVANE_SANITIZE)
    add_link_options(-no-pie)
  endif()
endif()
if(CORVANE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize=alignment,null -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined --param=asan-globals=0)
  add_link_options(-fsanitize=address,undefined)
endif()
if(CORVANE_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

find_package(Threads REQUIRED)

# Header-only libraries. The mingw build must not see all of /usr/include, so it gets a folder
# of links to just these libraries, made at configure time.
set(CORVANE_HEADER_LIBS nlohmann fmt CLI boost stb)
if(CORVANE_WINDOWS)
  set(CORVANE_HEADER_LINKS ${CMAKE_BINARY_DIR}/header-links)
  file(MAKE_DIRECTORY ${CORVANE_HEADER_LINKS})
  foreach(lib IN LISTS CORVANE_HEADER_LIBS)
    if(NOT EXISTS ${CORVANE_HEADER_LINKS}/${lib})
      file(CREATE_LINK /usr/include/${lib} ${CORVANE_HEADER_LINKS}/${lib} SYMBOLIC)
    endif()
  endforeach()
  add_library(corvane_headers INTERFACE)
  target_include_directories(corvane_headers SYSTEM INTERFACE ${CORVANE_HEADER_LINKS} ${CORVANE_HEADER_LINKS}/stb)
  target_compile_definitions(corvane_headers INTERFACE _WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN)
else()
  add_library(corvane_headers INTERFACE)
  target_include_directories(corvane_headers SYSTEM INTERFACE /usr/include/stb)
endif()

# The area libraries in building order, which the program links.
define_property(GLOBAL PROPERTY CORVANE_AREAS BRIEF_DOCS "area libraries" FULL_DOCS "area libraries in building order")

# corvane_area(<name> DEPENDS ... [ROOMS folder ...] [EXCLUDE file ...]): one static library per program
# area, made of every .cpp in the area's folder and in each of its ROOMS, the subfolders that hold one
# part of the area with its own install step (main.cpp and EXCLUDE left out).
function(corvane_area name)
  cmake_parse_arguments(A "" "" "DEPENDS;EXCLUDE;ROOMS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(room IN LISTS A_ROOMS)
    file(GLOB room_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${room}/*.cpp)
    list(APPEND sources ${room_sources})
  endforeach()
  list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
  foreach(x IN LISTS A_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${x})
  endforeach()
  add_library(corvane_${name} STATIC ${sources})
  target_include_directories(corvane_${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(corvane_${name} PUBLIC corvane_headers ${A_DEPENDS})
  set_property(GLOBAL APPEND PROPERTY CORVANE_AREAS corvane_${name})
endfunction()

# corvane_test(<name> SOURCES ... DEPENDS ... [LABELS ...]): one GoogleTest program, registered with ctest.
function(corvane_test name)
  cmake_parse_arguments(T "" "" "SOURCES;DEPENDS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_DEPENDS} corvane_test_support corvane_test_main GTest::gtest)
  # The checks find fixtures and programs through tests/support/build_paths.h: no path of this checkout is
  # in a compile's flags, which would keep a compiler cache from serving another checkout.
  set(props TIMEOUT 300)
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()

# corvane_test_folder(DEPENDS ...): every *_test.cpp in the current folder becomes one test program
# linked with DEPENDS. Files whose name contains "concurrent" or "stress" are labelled "concurrency" and
# also run under the thread sanitizer. Extra sources shared by the folder's tests: SUPPORT ....
# Programs named in TIMED are labelled "timing". ROOMS: the subfolders that mirror an area's rooms; their
# tests are named with the room (tests/program/speech/local/pocket_test.cpp: program_speech_local_pocket_test).
function(corvane_test_folder)
  cmake_parse_arguments(F "" "" "DEPENDS;SUPPORT;EXCLUDE;TIMED;ROOMS" ${ARGN})
  file(GLOB files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(room IN LISTS F_ROOMS)
    file(GLOB room_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${room}/*_test.cpp)
    list(APPEND files ${room_files})
  endforeach()
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" prefix ${rel})
  # The shared sources are compiled once for the folder, not once for each of its programs.
  set(support "")
  if(F_SUPPORT)
    set(support ${prefix}_support)
    add_library(${support} OBJECT ${F_SUPPORT})
    target_link_libraries(${support} PUBLIC ${F_DEPENDS} corvane_test_support GTest::gtest)
  endif()
  foreach(file IN LISTS files)
    get_filename_component(stem ${file} NAME_WE)
    if(stem IN_LIST F_EXCLUDE)
      continue()
    endif()
    get_filename_component(dir ${file} DIRECTORY)
    set(target_prefix ${prefix})
    if(NOT dir STREQUAL CMAKE_CURRENT_SOURCE_DIR)
      get_filename_component(room ${dir} NAME)
      set(target_prefix ${prefix}_${room})
    endif()
    set(labels "")
    if(stem MATCHES "concurrent|stress")
      set(labels concurrency)
    endif()
    # TIMED: programs that read what another task sends within real-time windows; they run on their own
    # after the parallel run, where a loaded machine cannot starve them.
    if(stem IN_LIST F_TIMED)
      list(APPEND labels timing)
    endif()
    corvane_test(${target_prefix}_${stem} SOURCES ${file} DEPENDS ${support} ${F_DEPENDS} LABELS "${labels}")
  endforeach()
endfunction()

# corvane_bench_folder(DEPENDS ...): every *_bench.cpp in the current folder becomes one benchmark program.
function(corvane_bench_folder)
  cmake_parse_arguments(F "" "" "DEPENDS" ${ARGN})
  file(GLOB files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_bench.cpp)
  foreach(file IN LISTS files)
    get_filename_component(stem ${file} NAME_WE)
    corvane_bench(${stem} SOURCES ${file} DEPENDS ${F_DEPENDS})
  endforeach()
endfunction()

# corvane_bench(<name> SOURCES ... DEPENDS ...): one Google Benchmark program (not run by ctest).
function(corvane_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_DEPENDS} corvane_test_support corvane_bench_main benchmark::benchmark)
endfunction()
