# cmake -DZK_SOURCE_DIR=<tree> -DWORK_DIR=<scratch> -P helperkeywords.cmake
# Configures one project a case with a single helper call; a call with a wrong keyword must stop
# the configure step with the helper, the target and the keyword in its message, a sound one
# must pass the check.

# call, then the text the configure step must print ("-" for a sound call: no helper complains).
set(cases
  "zk_library(lib STATIC SOURCES a.cpp DEPENDS other)" "zk_library(lib): unknown keyword DEPENDS"
  "zk_library(lib STATIC SOURCE a.cpp)" "zk_library(lib): unknown keyword SOURCE"
  "zk_library(lib SATIC SOURCES a.cpp)" "zk_library(lib): the kind is STATIC, SHARED or INTERFACE, not SATIC"
  "zk_plugin(plug SOURCES a.cpp PUBLIC other)" "zk_plugin(plug): unknown keyword PUBLIC"
  "zk_program(prog SOURCES a.cpp DEPEND other)" "zk_program(prog): unknown keyword DEPEND"
  "zk_program(prog a.cpp SOURCES b.cpp)" "zk_program(prog): arguments before the first keyword: a.cpp"
  "zk_qtest(qt SOURCES a.cpp POSTGRES)" "zk_qtest(qt): unknown keyword POSTGRES"
  "zk_gtest(gt SOURCES a.cpp ENVIRONMENT X=1)" "zk_gtest(gt): unknown keyword ENVIRONMENT"
  "zk_fuzz(fz SOURCES a.cpp TEST tst_fz INSTRUMENT other)" "zk_fuzz(fz): unknown keyword INSTRUMENT"
  "zk_fuzz(fz SOURCES a.cpp)" "zk_fuzz(fz): TEST names the corpus replay's test"
  "zk_library(lib INTERFACE INCLUDES include PUBLIC Qt6::Core)" "-")

set(failures "")
set(index 0)
list(LENGTH cases count)
while(index LESS count)
  list(GET cases ${index} call)
  math(EXPR next "${index} + 1")
  list(GET cases ${next} expected)
  set(dir ${WORK_DIR}/case${index})
  file(REMOVE_RECURSE ${dir})
  file(WRITE ${dir}/CMakeLists.txt "cmake_minimum_required(VERSION 3.25)\nproject(keywords LANGUAGES NONE)\n"
             "list(APPEND CMAKE_MODULE_PATH ${ZK_SOURCE_DIR}/cmake)\ninclude(ZkTargets)\n${call}\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${dir} -B ${dir}/build RESULT_VARIABLE result
                  OUTPUT_VARIABLE output ERROR_VARIABLE output)
  string(REGEX REPLACE "[ \t\r\n]+" " " said "${output}")
  if(expected STREQUAL "-")
    if(said MATCHES "zk_[a-z]+\\(")
      string(APPEND failures "\n  ${call}: refused a sound call: ${said}")
    endif()
  elseif(result EQUAL 0)
    string(APPEND failures "\n  ${call}: configured without complaint")
  else()
    string(FIND "${said}" "${expected}" at)
    if(at EQUAL -1)
      string(APPEND failures "\n  ${call}: did not say \"${expected}\": ${said}")
    endif()
  endif()
  math(EXPR index "${index} + 2")
endwhile()
if(failures)
  message(FATAL_ERROR "helper keyword check:${failures}")
endif()
