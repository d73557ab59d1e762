# zarnith.exe, the stand-in tools and the tests that run under Wine (or on Windows).
# One static file that needs only the system's DLLs.
if(MINGW)
  set(ZARNITH_STATIC_LINK -static -static-libgcc -static-libstdc++)
  set(ZARNITH_GUI_LINK -mwindows)
else()
  set(CMAKE_MSVC_RUNTIME_LIBRARY "MultiThreaded$<$<CONFIG:Debug>:Debug>")
endif()

zarnith_layer(zarnith_win32_machine FOLDERS platform/win32
  LINKS zarnith_platform comctl32 gdi32 user32 uxtheme)
target_compile_definitions(zarnith_win32_machine PUBLIC
  ZARNITH_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
  ZARNITH_VERSION_MINOR=${PROJECT_VERSION_MINOR}
  ZARNITH_VERSION_PATCH=${PROJECT_VERSION_PATCH})
zarnith_layer(zarnith_win32_view FOLDERS view/win32
  LINKS zarnith_view zarnith_win32_machine shell32 ole32 uuid)
# The machine and its view with the core under them, as zarnith.exe and its tests use them.
add_library(zarnith_win32 INTERFACE)
target_link_libraries(zarnith_win32 INTERFACE zarnith_win32_view zarnith_win32_machine zarnith_core)

configure_file(res/zarnith.rc.in ${CMAKE_BINARY_DIR}/zarnith.rc @ONLY)
# windres does not see the files the resource script pulls in.
set_source_files_properties(${CMAKE_BINARY_DIR}/zarnith.rc PROPERTIES OBJECT_DEPENDS
  "${CMAKE_SOURCE_DIR}/res/zarnith.manifest;${CMAKE_SOURCE_DIR}/res/zarnith.ico;${CMAKE_SOURCE_DIR}/res/logo.bmp")
add_executable(zarnith WIN32 src/app/win_main.cpp ${CMAKE_BINARY_DIR}/zarnith.rc)
target_include_directories(zarnith PRIVATE ${CMAKE_SOURCE_DIR}/res)
target_link_libraries(zarnith PRIVATE zarnith_win32)
target_link_options(zarnith PRIVATE ${ZARNITH_STATIC_LINK} ${ZARNITH_GUI_LINK})
target_link_options(zarnith-sim PRIVATE ${ZARNITH_STATIC_LINK})

# Stand-ins for the game's programs: one source, three names and window titles.
foreach(tool IN ITEMS q3map:Q3Map bspc:Bspc quake3:Quake\ 3)
  string(REPLACE ":" ";" parts "${tool}")
  list(GET parts 0 exe)
  list(GET parts 1 title)
  add_executable(standin_${exe} WIN32 tools/standins/standin.cpp)
  set_target_properties(standin_${exe} PROPERTIES OUTPUT_NAME ${exe}
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/standins)
  target_compile_definitions(standin_${exe} PRIVATE "STANDIN_TITLE=\"${title}\"")
  target_link_options(standin_${exe} PRIVATE ${ZARNITH_STATIC_LINK} ${ZARNITH_GUI_LINK})
endforeach()
# The compile tools as they really are: console programs whose window is their console.
# Their log lines name the tool as the GUI builds do.
foreach(tool IN ITEMS q3map:Q3Map bspc:Bspc)
  string(REPLACE ":" ";" parts "${tool}")
  list(GET parts 0 exe)
  list(GET parts 1 title)
  add_executable(standin_console_${exe} tools/standins/standin.cpp)
  set_target_properties(standin_console_${exe} PROPERTIES OUTPUT_NAME ${exe}
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/standins/console)
  target_compile_definitions(standin_console_${exe} PRIVATE STANDIN_CONSOLE
    "STANDIN_TITLE=\"${title}\"")
  target_link_options(standin_console_${exe} PRIVATE ${ZARNITH_STATIC_LINK})
endforeach()

if(EXISTS ${CMAKE_SOURCE_DIR}/tests/win32/CMakeLists.txt)
  enable_testing()
  add_subdirectory(tests/win32)
endif()

if(EXISTS ${CMAKE_SOURCE_DIR}/tests/e2e/CMakeLists.txt)
  add_subdirectory(tests/e2e)
endif()

# Benchmarks, run under Wine by bench/run-benchmarks.sh.
add_executable(refresh_bench bench/refresh_bench.cpp)
target_link_libraries(refresh_bench PRIVATE zarnith_win32)
add_executable(win_bench bench/win_bench.cpp)
target_link_libraries(win_bench PRIVATE zarnith_win32)
add_executable(capture_bench bench/capture_bench.cpp)
target_link_libraries(capture_bench PRIVATE zarnith_win32)
add_executable(startup_bench bench/startup_bench.cpp)
target_link_libraries(startup_bench PRIVATE psapi)
add_executable(roster_startup_bench bench/roster_startup_bench.cpp)
target_link_libraries(roster_startup_bench PRIVATE zarnith_win32 psapi)
add_executable(bare_window WIN32 bench/bare_window.cpp)
foreach(bench IN ITEMS refresh_bench win_bench capture_bench startup_bench roster_startup_bench
        bare_window)
  set_target_properties(${bench} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_link_options(${bench} PRIVATE ${ZARNITH_STATIC_LINK})
endforeach()

# The release: cpack (or the "package" target) makes a zip of zarnith.exe, the README and
# the licence.
install(TARGETS zarnith RUNTIME DESTINATION .)
install(FILES README.md LICENSE DESTINATION .)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME "zarnith-${PROJECT_VERSION}-win64")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
include(CPack)

if(EXISTS ${CMAKE_SOURCE_DIR}/tests/replay/CMakeLists.txt)
  add_subdirectory(tests/replay)
endif()
