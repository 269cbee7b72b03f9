# cmake -DZK_SOURCE_DIR=<tree> -DWORK_DIR=<scratch> -P modulewalls.cmake
# Runs the module's wall check over small trees of its own: a sound tree passes, and each kind
# of broken wall stops the check with the file and the include that broke it.

# a folder below "lower"'s wall, a folder above it; each case adds one file to the sound tree.
set(walls "lower=data;upper=lower,data")
# file to add, its one line, the text the check must print ("-": it must pass).
set(cases
  "upper/a.cpp" "#include \"lower/b.h\"" "-"
  "lower/a.cpp" "#include \"upper/a.h\"" "upper/a.h: "
  "lower/a.cpp" "#include \"zkcommon/workbookreader.h\"" "lower/zkcommon/workbookreader.h: "
  "lower/a.cpp" "#include \"elsewhere.h\"" "includes \"elsewhere.h\", which is not in its folder"
  "lower/a.cpp" "  #  include \"upper/a.h\" // spaced" "upper/a.h: "
  "third/a.cpp" "#include \"lower/b.h\"" "third: a module folder without a wall")

set(failures "")
set(index 0)
list(LENGTH cases count)
while(index LESS count)
  math(EXPR lineAt "${index} + 1")
  math(EXPR expectAt "${index} + 2")
  list(GET cases ${index} file)
  list(GET cases ${lineAt} line)
  list(GET cases ${expectAt} expected)
  set(dir ${WORK_DIR}/case${index})
  file(REMOVE_RECURSE ${dir})
  file(WRITE ${dir}/lower/b.h "#pragma once\n#include \"data/variant.h\"\n#include \"c.h\"\n")
  file(WRITE ${dir}/lower/c.h "#pragma once\n")
  file(WRITE ${dir}/upper/a.h "#pragma once\n#include <QString>\n")
  file(WRITE ${dir}/${file} "${line}\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DMODULE_DIR=${dir} "-DWALLS=${walls}"
                          -P ${ZK_SOURCE_DIR}/cmake/ModuleWalls.cmake
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(expected STREQUAL "-")
    if(NOT result EQUAL 0)
      string(APPEND failures "\n${file} with '${line}' must pass, but:\n${out}")
    endif()
  else()
    string(FIND "${out}" "${expected}" at)
    if(result EQUAL 0 OR at EQUAL -1)
      string(APPEND failures "\n${file} with '${line}' must fail with '${expected}', got (${result}):\n${out}")
    endif()
  endif()
  math(EXPR index "${index} + 3")
endwhile()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
