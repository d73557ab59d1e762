# The Linux machine: settings through QSettings, files and processes through POSIX.
zarnith_layer(zarnith_posix_machine FOLDERS platform/posix LINKS zarnith_platform Qt6::Core)
target_compile_definitions(zarnith_posix_machine PRIVATE
  ZARNITH_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
  ZARNITH_VERSION_MINOR=${PROJECT_VERSION_MINOR}
  ZARNITH_VERSION_PATCH=${PROJECT_VERSION_PATCH})
# The machine with the core over it, as its tests and the Linux program use it.
add_library(zarnith_posix INTERFACE)
target_link_libraries(zarnith_posix INTERFACE zarnith_posix_machine zarnith_core)

# Native stand-ins for the compile tools and the game, from the same source as the Windows
# ones.
foreach(tool IN ITEMS q3map:Q3Map bspc:Bspc quake3:Quake\ 3)
  string(REPLACE ":" ";" parts "${tool}")
  list(GET parts 0 exe)
  list(GET parts 1 title)
  add_executable(standin_native_${exe} tools/standins/standin.cpp)
  set_target_properties(standin_native_${exe} PROPERTIES OUTPUT_NAME ${exe}
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/standins)
  target_compile_definitions(standin_native_${exe} PRIVATE "STANDIN_TITLE=\"${title}\"")
endforeach()
