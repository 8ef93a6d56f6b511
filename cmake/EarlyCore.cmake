# Both cores from one source tree.
#
# brinvale_core: every module source. brinvale_core_early: the same module sources, except that
#  - <module>/<Name>.cpp is replaced by early/<module>/<Name>.cpp where that file exists,
#  - every other early/**/*.cpp is added,
#  - the files listed in early/excluded.cmake are left out,
#  - early/ comes before the source root on the include path, so "board/CIA1.h" finds
#    early/board/CIA1.h where it exists.
#
# A module source that is not replaced and does not (through any chain of #include "...") reach a
# header with an early twin compiles to the same object in both cores, so it is compiled once and
# linked into both. The scan below decides that at configure time; every scanned file is a configure
# dependency, so an edited #include line re-runs it.
#
# Sets brinvale_core and brinvale_core_early as static libraries.

include(${CMAKE_SOURCE_DIR}/early/excluded.cmake)
set(early_root ${CMAKE_SOURCE_DIR}/early)

# --- headers with an early twin, by include name ---
file(GLOB_RECURSE early_headers CONFIGURE_DEPENDS RELATIVE ${early_root} ${early_root}/*.h)
file(GLOB_RECURSE early_sources CONFIGURE_DEPENDS RELATIVE ${early_root} ${early_root}/*.cpp)

# --- every module file and its quoted includes ---
set(scanned_files)
foreach(module IN LISTS BRINVALE_MODULES)
  file(GLOB module_files CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}
       ${CMAKE_SOURCE_DIR}/${module}/*.cpp ${CMAKE_SOURCE_DIR}/${module}/*.h)
  list(APPEND scanned_files ${module_files})
endforeach()
foreach(path IN LISTS scanned_files)
  file(STRINGS ${CMAKE_SOURCE_DIR}/${path} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  set(includes)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" included "${line}")
    list(APPEND includes ${included})
  endforeach()
  set(includes_of_${path} ${includes})
endforeach()
list(TRANSFORM scanned_files PREPEND ${CMAKE_SOURCE_DIR}/ OUTPUT_VARIABLE scanned_absolute)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${scanned_absolute})

# --- files that see an early header, directly or through other headers (fixpoint) ---
set(tainted ${early_headers})
set(changed TRUE)
while(changed)
  set(changed FALSE)
  foreach(path IN LISTS scanned_files)
    if(path IN_LIST tainted)
      continue()
    endif()
    foreach(included IN LISTS includes_of_${path})
      if(included IN_LIST tainted)
        list(APPEND tainted ${path})
        set(changed TRUE)
        break()
      endif()
    endforeach()
  endforeach()
endwhile()

# --- object libraries: shared per module, current-only per module, early per module ---
set(shared_objects)
set(current_objects)
set(early_objects)
set(early_recompiled)
function(brinvale_object_library name)
  add_library(${name} OBJECT ${ARGN})
  target_link_libraries(${name} PUBLIC SDL2::SDL2 PkgConfig::IMGUI imgui_backends Boost::program_options)
endfunction()
foreach(module IN LISTS BRINVALE_MODULES)
  file(GLOB module_sources CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/${module}/*.cpp)
  list(FILTER module_sources EXCLUDE REGEX "(^|/)main\\.cpp$")
  set(shared)
  set(current_only)
  set(early)
  foreach(path IN LISTS module_sources)
    if(path IN_LIST early_sources OR path IN_LIST BRINVALE_EARLY_EXCLUDED)
      list(APPEND current_only ${CMAKE_SOURCE_DIR}/${path})
    elseif(path IN_LIST tainted)
      list(APPEND current_only ${CMAKE_SOURCE_DIR}/${path})
      list(APPEND early ${CMAKE_SOURCE_DIR}/${path})
      list(APPEND early_recompiled ${path})
    else()
      list(APPEND shared ${CMAKE_SOURCE_DIR}/${path})
    endif()
  endforeach()
  if(shared)
    brinvale_object_library(brinvale_${module} ${shared})
    target_include_directories(brinvale_${module} PUBLIC ${CMAKE_SOURCE_DIR})
    list(APPEND shared_objects $<TARGET_OBJECTS:brinvale_${module}>)
  endif()
  if(current_only)
    brinvale_object_library(brinvale_${module}_current ${current_only})
    target_include_directories(brinvale_${module}_current PUBLIC ${CMAKE_SOURCE_DIR})
    list(APPEND current_objects $<TARGET_OBJECTS:brinvale_${module}_current>)
  endif()
  # Early files of this module (replacements and additions), in early/<module>/ and below.
  foreach(path IN LISTS early_sources)
    if(path MATCHES "^${module}/")
      list(APPEND early ${early_root}/${path})
    endif()
  endforeach()
  if(early)
    brinvale_object_library(brinvale_${module}_early ${early})
    target_include_directories(brinvale_${module}_early BEFORE PUBLIC ${early_root})
    target_include_directories(brinvale_${module}_early PUBLIC ${CMAKE_SOURCE_DIR})
    list(APPEND early_objects $<TARGET_OBJECTS:brinvale_${module}_early>)
  endif()
endforeach()
# early/ files outside the module folders have no module to join.
foreach(path IN LISTS early_sources)
  string(REGEX MATCH "^[^/]+" first "${path}")
  if(NOT first IN_LIST BRINVALE_MODULES)
    message(FATAL_ERROR "early/${path} is not inside a module folder (${BRINVALE_MODULES})")
  endif()
endforeach()
foreach(path IN LISTS BRINVALE_EARLY_EXCLUDED)
  if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${path})
    message(FATAL_ERROR "early/excluded.cmake names ${path}, which does not exist")
  endif()
endforeach()
list(LENGTH early_recompiled recompiled_count)
message(STATUS "Early core: ${recompiled_count} module sources compiled a second time for early headers")

add_library(brinvale_core STATIC ${CMAKE_SOURCE_DIR}/cmake/empty.cpp ${shared_objects} ${current_objects})
target_include_directories(brinvale_core PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(brinvale_core PUBLIC SDL2::SDL2 PkgConfig::IMGUI imgui_backends Boost::program_options)

add_library(brinvale_core_early STATIC ${CMAKE_SOURCE_DIR}/cmake/empty.cpp ${shared_objects} ${early_objects})
target_include_directories(brinvale_core_early BEFORE PUBLIC ${early_root})
target_include_directories(brinvale_core_early PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(brinvale_core_early PUBLIC SDL2::SDL2 PkgConfig::IMGUI imgui_backends Boost::program_options)
