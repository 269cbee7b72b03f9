# One helper per kind of target: library, plug-in, program, Qt Test program, GoogleTest program,
# fuzz target.
# Each takes the target's name, its sources and its dependencies; every target we compile gets
# our warnings. Output folders come from the top level (build/bin, build/lib, build/bin/plugins).
#
# INSTALL names the packages a library, plug-in or program belongs to ("host" for fundhost,
# "server" for divrin-server; see ZkInstall.cmake for where each kind goes). Targets without it,
# the tests among them, are not installed.
#
# A word in capitals that is none of a helper's keywords, or any word before its first keyword,
# stops the configure step naming it: a misspelt keyword would otherwise be taken for a source or
# a dependency.
#
# Dependencies are checked when the whole tree has been read (zk_check_targets at the end of
# the top level): a target that names one that no folder defines stops the configure step.

include(GoogleTest)

# Stops the configure step on what the helper's cmake_parse_arguments did not place (given as
# unparsed) and on capitalised words among the arguments that are none of the helper's keywords.
function(zk_check_keywords helper name keywords unparsed)
  foreach(word IN LISTS ARGN)
    if(word MATCHES "^[A-Z][A-Z0-9_]*$" AND NOT word IN_LIST keywords)
      message(FATAL_ERROR "${helper}(${name}): unknown keyword ${word}")
    endif()
  endforeach()
  if(unparsed)
    message(FATAL_ERROR "${helper}(${name}): arguments before the first keyword: ${unparsed}")
  endif()
endfunction()

# Records that user needs each of the given targets. Imported targets (Name::Part), generator
# expressions and system libraries (-ldl) are found by CMake itself.
function(zk_expect_targets user)
  foreach(dep IN LISTS ARGN)
    if(dep MATCHES "::|^\\$<|^-|/" OR dep IN_LIST CMAKE_DL_LIBS)
      continue()
    endif()
    set_property(GLOBAL APPEND PROPERTY ZK_EXPECTED_TARGETS "${user}>${dep}")
  endforeach()
endfunction()

function(zk_check_targets)
  get_property(pairs GLOBAL PROPERTY ZK_EXPECTED_TARGETS)
  set(missing "")
  foreach(pair IN LISTS pairs)
    string(REPLACE ">" ";" pair "${pair}")
    list(GET pair 0 user)
    list(GET pair 1 dep)
    if(NOT TARGET ${dep})
      string(APPEND missing "\n  ${user} needs ${dep}")
    endif()
  endforeach()
  if(missing)
    message(FATAL_ERROR "Dependencies that no folder defines:${missing}")
  endif()
endfunction()

# zk_library(name STATIC|SHARED|INTERFACE SOURCES ... [INCLUDES dir ...] [PUBLIC dep ...]
#            [PRIVATE dep ...] [INSTALL package ...])
# INCLUDES are public: users include the library's headers relative to them. A shared library
# is installed into the private library folder of each package named.
function(zk_library name kind)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "SOURCES;INCLUDES;PUBLIC;PRIVATE;INSTALL")
  zk_check_keywords(zk_library ${name} "SOURCES;INCLUDES;PUBLIC;PRIVATE;INSTALL" "${arg_UNPARSED_ARGUMENTS}" ${ARGN})
  if(NOT kind MATCHES "^(STATIC|SHARED|INTERFACE)$")
    message(FATAL_ERROR "zk_library(${name}): the kind is STATIC, SHARED or INTERFACE, not ${kind}")
  endif()
  if(kind STREQUAL "INTERFACE")
    add_library(${name} INTERFACE ${arg_SOURCES})
    if(arg_INCLUDES)
      target_include_directories(${name} INTERFACE ${arg_INCLUDES})
    endif()
    target_link_libraries(${name} INTERFACE ${arg_PUBLIC})
  else()
    add_library(${name} ${kind} ${arg_SOURCES})
    if(arg_INCLUDES)
      target_include_directories(${name} PUBLIC ${arg_INCLUDES})
    endif()
    target_link_libraries(${name} PUBLIC ${arg_PUBLIC} PRIVATE ${arg_PRIVATE} zk_warnings)
  endif()
  if(arg_INSTALL)
    zk_install_target(${name} LIBRARY ${arg_INSTALL})
  endif()
  zk_expect_targets(${name} ${arg_PUBLIC} ${arg_PRIVATE})
endfunction()

# zk_plugin(name SOURCES ... [DEPENDS dep ...] [OUTPUT_DIRECTORY dir] [INSTALL package])
# A library loaded with dlopen, built into the host's plug-in folder unless told otherwise, and
# installed into the installed host's plug-in folder.
function(zk_plugin name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "OUTPUT_DIRECTORY;INSTALL" "SOURCES;DEPENDS")
  zk_check_keywords(zk_plugin ${name} "OUTPUT_DIRECTORY;INSTALL;SOURCES;DEPENDS" "${arg_UNPARSED_ARGUMENTS}" ${ARGN})
  if(NOT arg_OUTPUT_DIRECTORY)
    set(arg_OUTPUT_DIRECTORY ${ZK_PLUGIN_DIR})
  endif()
  add_library(${name} MODULE ${arg_SOURCES})
  set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${arg_OUTPUT_DIRECTORY})
  target_link_libraries(${name} PRIVATE ${arg_DEPENDS} zk_warnings)
  if(arg_INSTALL)
    zk_install_target(${name} PLUGIN ${arg_INSTALL})
  endif()
  zk_expect_targets(${name} ${arg_DEPENDS})
endfunction()

# zk_program(name SOURCES ... [DEPENDS dep ...] [RUNTIME target ...] [INSTALL package])
# RUNTIME: targets the program loads at run time (plug-ins, the common library), built with it.
# INSTALL: into bin, finding the package's private libraries relative to itself.
function(zk_program name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "INSTALL" "SOURCES;DEPENDS;RUNTIME")
  zk_check_keywords(zk_program ${name} "INSTALL;SOURCES;DEPENDS;RUNTIME" "${arg_UNPARSED_ARGUMENTS}" ${ARGN})
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_DEPENDS} zk_warnings)
  if(arg_RUNTIME)
    add_dependencies(${name} ${arg_RUNTIME})
  endif()
  if(arg_INSTALL)
    zk_install_target(${name} PROGRAM ${arg_INSTALL})
  endif()
  zk_expect_targets(${name} ${arg_DEPENDS} ${arg_RUNTIME})
endfunction()

# zk_qtest(name SOURCES ... [DEPENDS dep ...] [RUNTIME target ...] [ENVIRONMENT entry ...])
# A Qt Test program, registered with ctest under its own name, on the offscreen platform.
function(zk_qtest name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;DEPENDS;RUNTIME;ENVIRONMENT")
  zk_check_keywords(zk_qtest ${name} "SOURCES;DEPENDS;RUNTIME;ENVIRONMENT" "${arg_UNPARSED_ARGUMENTS}" ${ARGN})
  zk_program(${name} SOURCES ${arg_SOURCES} DEPENDS ${arg_DEPENDS} Qt6::Test RUNTIME ${arg_RUNTIME})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${arg_ENVIRONMENT}")
endfunction()

# zk_gtest(name SOURCES ... [DEPENDS dep ...] [RUNTIME target ...] [PREFIX text] [WIDGETS]
#          [OWN_MAIN] [POSTGRES])
# A GoogleTest program; ctest gets each case as PREFIX + suite.case (PREFIX defaults to
# "name."). WIDGETS: the shared main with one QApplication; OWN_MAIN: the program has its own.
# POSTGRES: the cases use the tests' PostgreSQL cluster (tests/support/pgcluster.h), which the
# ctest fixture pgcluster starts before them and stops after them.
function(zk_gtest name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "WIDGETS;OWN_MAIN;POSTGRES" "PREFIX" "SOURCES;DEPENDS;RUNTIME")
  zk_check_keywords(zk_gtest ${name} "WIDGETS;OWN_MAIN;POSTGRES;PREFIX;SOURCES;DEPENDS;RUNTIME"
                    "${arg_UNPARSED_ARGUMENTS}" ${ARGN})
  if(NOT DEFINED arg_PREFIX)
    set(arg_PREFIX "${name}.")
  endif()
  if(arg_WIDGETS)
    set(main ${PROJECT_SOURCE_DIR}/tests/support/qtgtestmain.cpp)
    set(gtest GTest::gtest Qt6::Widgets Qt6::Test zk_testsupport_gtest)
  elseif(arg_OWN_MAIN)
    set(main "")
    set(gtest GTest::gtest)
  else()
    set(main "")
    set(gtest GTest::gtest_main)
  endif()
  set(fixture "")
  if(arg_POSTGRES)
    list(APPEND arg_DEPENDS zk_pgcluster)
    set(fixture FIXTURES_REQUIRED pgcluster)
  endif()
  zk_program(${name} SOURCES ${main} ${arg_SOURCES} DEPENDS ${arg_DEPENDS} ${gtest} RUNTIME ${arg_RUNTIME})
  gtest_discover_tests(${name} TEST_PREFIX "${arg_PREFIX}" DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen ${fixture})
endfunction()

# zk_fuzz(name SOURCES ... TEST test [INSTRUMENTED target ...] [INCLUDES dir ...] [DEPENDS dep ...]
#         [RUNTIME target ...])
# A fuzz target over one kind of outside input, its corpus in the folder's corpus/. Built with
# clang and -DZK_FUZZ=ON: the libFuzzer program fuzz_<name> with ASan and UBSan, the sources of
# the INSTRUMENTED targets compiled into it (with their include folders, definitions and link
# line) so that libFuzzer sees their branches. Otherwise: the program fuzz_<name>_replay, which
# runs the same SOURCES over every file of the corpus and links the INSTRUMENTED targets; ctest
# runs it as TEST.
function(zk_fuzz name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TEST" "SOURCES;INSTRUMENTED;INCLUDES;DEPENDS;RUNTIME")
  zk_check_keywords(zk_fuzz ${name} "TEST;SOURCES;INSTRUMENTED;INCLUDES;DEPENDS;RUNTIME"
                    "${arg_UNPARSED_ARGUMENTS}" ${ARGN})
  if(NOT arg_TEST)
    message(FATAL_ERROR "zk_fuzz(${name}): TEST names the corpus replay's test")
  endif()
  if(ZK_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(target fuzz_${name})
    set(sources ${arg_SOURCES})
    set(includes ${arg_INCLUDES})
    set(definitions "")
    set(libraries ${arg_DEPENDS})
    foreach(lib IN LISTS arg_INSTRUMENTED)
      get_target_property(dir ${lib} SOURCE_DIR)
      get_target_property(lib_sources ${lib} SOURCES)
      foreach(source IN LISTS lib_sources)
        if(NOT IS_ABSOLUTE "${source}")
          set(source ${dir}/${source})
        endif()
        list(APPEND sources ${source})
      endforeach()
      foreach(property INCLUDE_DIRECTORIES COMPILE_DEFINITIONS LINK_LIBRARIES)
        get_target_property(values ${lib} ${property})
        if(NOT values)
          set(values "")
        endif()
        if(property STREQUAL "INCLUDE_DIRECTORIES")
          list(APPEND includes ${values})
        elseif(property STREQUAL "COMPILE_DEFINITIONS")
          list(APPEND definitions ${values})
        else()
          list(APPEND libraries ${values})
        endif()
      endforeach()
    endforeach()
    # What is compiled in is not linked as well.
    list(REMOVE_ITEM libraries ${arg_INSTRUMENTED} zk_warnings)
    list(REMOVE_DUPLICATES libraries)
    zk_program(${target} SOURCES ${sources} DEPENDS ${libraries} RUNTIME ${arg_RUNTIME})
    target_compile_definitions(${target} PRIVATE ${definitions})
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined)
  else()
    set(target fuzz_${name}_replay)
    zk_program(${target} SOURCES ${arg_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/common/replay_main.cpp
      DEPENDS ${arg_INSTRUMENTED} ${arg_DEPENDS} RUNTIME ${arg_RUNTIME})
    set(includes ${arg_INCLUDES})
    add_test(NAME ${arg_TEST} COMMAND ${target} ${CMAKE_CURRENT_SOURCE_DIR}/corpus)
  endif()
  if(includes)
    target_include_directories(${target} PRIVATE ${includes})
  endif()
endfunction()
