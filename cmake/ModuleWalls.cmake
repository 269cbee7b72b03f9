# cmake -DMODULE_DIR=<src/module> -DWALLS=<folder=allowed,allowed;...> [-DSTAMP=<file>] -P ModuleWalls.cmake
#
# The walls of the module that include paths alone cannot keep: every sub-library publishes
# src/module, so any of them could include any other's header, and the host libraries publish
# src/hostlibs as a whole, so zkcommon/ (loaded by name at run time, never linked) is on the path
# too. Each WALLS entry names a folder and the folders it may include ("folder/x.h"); a bare
# "x.h" must stand in the including file's own folder. Stops with every include that breaks a
# wall, naming the file, its line and the folder it reached.
cmake_minimum_required(VERSION 3.25)

foreach(var MODULE_DIR WALLS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "ModuleWalls.cmake: ${var} is not given")
  endif()
endforeach()

set(broken "")
foreach(entry IN LISTS WALLS)
  string(REPLACE "=" ";" parts "${entry}")
  list(GET parts 0 folder)
  set(allowed "${folder}")
  list(LENGTH parts count)
  if(count GREATER 1)
    list(GET parts 1 more)
    string(REPLACE "," ";" more "${more}")
    list(APPEND allowed ${more})
  endif()
  if(NOT IS_DIRECTORY "${MODULE_DIR}/${folder}")
    message(FATAL_ERROR "ModuleWalls.cmake: no folder ${MODULE_DIR}/${folder}")
  endif()
  file(GLOB files "${MODULE_DIR}/${folder}/*.h" "${MODULE_DIR}/${folder}/*.cpp")
  foreach(file IN LISTS files)
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
      if(header MATCHES "^([^/]+)/")
        set(reached "${CMAKE_MATCH_1}")
        if(NOT reached IN_LIST allowed)
          list(JOIN allowed ", " allowedText)
          list(APPEND broken "${folder}/${header}: ${file} includes \"${header}\" (${folder} may include: ${allowedText})")
        endif()
      elseif(NOT EXISTS "${MODULE_DIR}/${folder}/${header}")
        list(APPEND broken "${folder}: ${file} includes \"${header}\", which is not in its folder")
      endif()
    endforeach()
  endforeach()
  list(APPEND known "${folder}")
endforeach()

file(GLOB folders LIST_DIRECTORIES true RELATIVE "${MODULE_DIR}" "${MODULE_DIR}/*")
foreach(folder IN LISTS folders)
  if(IS_DIRECTORY "${MODULE_DIR}/${folder}" AND NOT folder IN_LIST known)
    list(APPEND broken "${folder}: a module folder without a wall (add it to the module's WALLS)")
  endif()
endforeach()

if(broken)
  list(JOIN broken "\n  " text)
  message(FATAL_ERROR "The module's walls are broken:\n  ${text}")
endif()
if(DEFINED STAMP)
  file(TOUCH "${STAMP}")
endif()
