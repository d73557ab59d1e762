# One library per layer. Each sees the headers of its own folders and, through the libraries
# it links, those of the layers below: an include that runs back up is not found. The headers
# are offered as links in the build tree, folder by folder, so that a layer's include path
# holds no other folder of src/ (platform/platform.h apart from the machines below it).
set(ZARNITH_LAYER_INCLUDES ${CMAKE_BINARY_DIR}/layers)
file(MAKE_DIRECTORY ${ZARNITH_LAYER_INCLUDES})
file(CREATE_LINK ${CMAKE_SOURCE_DIR}/CMakeLists.txt ${ZARNITH_LAYER_INCLUDES}/link-probe
     RESULT link_result SYMBOLIC)
file(REMOVE ${ZARNITH_LAYER_INCLUDES}/link-probe)
if(link_result STREQUAL "0")
  set(ZARNITH_LAYER_LINKS ON)
else()
  # Where the build tree cannot hold links (Windows without the right), every layer sees src/
  # and only the link order keeps the layers.
  set(ZARNITH_LAYER_LINKS OFF)
  message(STATUS "Layers: no links in the build tree (${link_result}); every layer sees src/")
endif()

# zarnith_layer(<name> FOLDERS <folder below src>... [LINKS <library>...])
# A static library of the folders' .cpp files (an interface library while they hold none),
# linking LINKS for its users too.
function(zarnith_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "FOLDERS;LINKS")
  set(include_dir ${ZARNITH_LAYER_INCLUDES}/${name})
  file(REMOVE_RECURSE ${include_dir})
  set(sources)
  foreach(folder IN LISTS arg_FOLDERS)
    file(GLOB folder_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp)
    file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${folder}/*.h)
    list(APPEND sources ${folder_sources})
    if(ZARNITH_LAYER_LINKS)
      file(MAKE_DIRECTORY ${include_dir}/${folder})
      foreach(header IN LISTS headers)
        get_filename_component(header_name ${header} NAME)
        file(CREATE_LINK ${header} ${include_dir}/${folder}/${header_name} SYMBOLIC)
      endforeach()
    endif()
  endforeach()
  if(NOT ZARNITH_LAYER_LINKS)
    set(include_dir ${CMAKE_SOURCE_DIR}/src)
  endif()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${include_dir})
    target_link_libraries(${name} PUBLIC ${arg_LINKS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${include_dir})
    target_link_libraries(${name} INTERFACE ${arg_LINKS})
  endif()
endfunction()
