# zarnith for Linux: the window over Qt 6 Widgets, and its test under the offscreen platform.
set(CMAKE_AUTORCC ON)
file(GLOB ZARNITH_QT_SOURCES CONFIGURE_DEPENDS src/view/qt/*.cpp)
add_library(zarnith_qt STATIC ${ZARNITH_QT_SOURCES} res/zarnith.qrc)
target_link_libraries(zarnith_qt PUBLIC zarnith_core Qt6::Widgets)

# The machine under the window: one factory, replaced in one line by the system's own.
add_library(zarnith_linux_machine STATIC src/app/linux/machine.cpp)
target_link_libraries(zarnith_linux_machine PUBLIC zarnith_memory)

add_executable(zarnith src/app/linux_main.cpp)
target_link_libraries(zarnith PRIVATE zarnith_qt zarnith_linux_machine)

add_subdirectory(tests/qt)

# Start-up and memory of the window on the Linux machine against a bare Qt window.
add_executable(qt_zarnith_window bench/qt_zarnith_window.cpp)
target_link_libraries(qt_zarnith_window PRIVATE zarnith_qt zarnith_posix)
add_executable(qt_bare_window bench/qt_bare_window.cpp)
target_link_libraries(qt_bare_window PRIVATE Qt6::Widgets)
add_executable(qt_startup_bench bench/qt_startup_bench.cpp)
add_dependencies(qt_startup_bench qt_zarnith_window qt_bare_window standin_native_q3map
                 standin_native_bspc standin_native_quake3)
set_target_properties(qt_zarnith_window qt_bare_window qt_startup_bench PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
