# One helper per kind of target: library, plug-in, program, Qt Test program, GoogleTest program.
# Each takes the target's name, its sources and its dependencies; every target we compile gets
# our warnings. Output folders come from the top level (build/bin, build/lib, build/bin/plugins).
#
# INSTALL names the packages a library, plug-in or program belongs to ("host" for fundhost,
# "server" for divrin-server; see ZkInstall.cmake for where each kind goes). Targets without it,
# the tests among them, are not installed.
#
# Dependencies are checked when the whole tree has been read (zk_check_targets at the end of
# the top level): a target that names one that no folder defines stops the configure step.

include(GoogleTest)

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
