# Checks that the source folders read bottom-up: a file includes headers of its own folder
# and of folders below it, never of a folder above.
#
#   cmake [-DSOURCE_DIR=dir] -P scripts/check-layers.cmake
#
# The order is the order in which SOURCE_DIR's CMakeLists.txt adds its folders with
# add_subdirectory(), lowest first (src/ by default). A folder that holds code but is not
# in that list is an error too: a new folder must take its place in the order.
if(NOT SOURCE_DIR)
    set(SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/../src")
endif()
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)

file(STRINGS "${SOURCE_DIR}/CMakeLists.txt" added REGEX "^[ \t]*add_subdirectory\\(")
set(layers)
foreach(line IN LISTS added)
    string(REGEX REPLACE "^[ \t]*add_subdirectory\\(([A-Za-z0-9_]+).*" "\\1" folder "${line}")
    list(APPEND layers ${folder})
endforeach()
if(NOT layers)
    message(FATAL_ERROR "${SOURCE_DIR}/CMakeLists.txt adds no folders")
endif()

set(faults)
file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
list(SORT sources)
foreach(source IN LISTS sources)
    string(REGEX MATCH "^[^/]+" folder "${source}")
    list(FIND layers "${folder}" rank)
    if(rank EQUAL -1)
        list(APPEND faults "folder not in the layer order: ${folder} (${source})")
        continue()
    endif()
    file(STRINGS "${SOURCE_DIR}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/")
    foreach(include IN LISTS includes)
        string(REGEX REPLACE "^[^\"]*\"([^\"/]+)/([^\"]*)\".*" "\\1/\\2" header "${include}")
        string(REGEX MATCH "^[^/]+" target "${header}")
        list(FIND layers "${target}" target_rank)
        if(target_rank GREATER rank)
            list(APPEND faults "upward include: ${source} includes ${header}")
        endif()
    endforeach()
endforeach()

if(faults)
    list(JOIN faults "\n  " text)
    message(FATAL_ERROR "Layer order, lowest first: ${layers}\n  ${text}")
endif()
list(JOIN layers " < " order)
message(STATUS "Includes read bottom-up: ${order}")
