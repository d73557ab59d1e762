# zarnith for Linux: the window over Qt 6 Widgets, and its test under the offscreen platform.
set(CMAKE_AUTORCC ON)
file(GLOB ZARNITH_QT_SOURCES CONFIGURE_DEPENDS src/view/qt/*.cpp)
add_library(zarnith_qt STATIC ${ZARNITH_QT_SOURCES} res/zarnith.qrc)
target_link_libraries(zarnith_qt PUBLIC zarnith_core Qt6::Widgets)

# The machine under the window: the system's own, with Qt's boxes and dialogs.
add_library(zarnith_linux_machine STATIC src/app/linux/machine.cpp)
target_link_libraries(zarnith_linux_machine PUBLIC zarnith_posix zarnith_qt)

add_executable(zarnith src/app/linux_main.cpp)
target_link_libraries(zarnith PRIVATE zarnith_qt zarnith_linux_machine)

add_subdirectory(tests/qt)
if(Qt6Test_FOUND)
  add_subdirectory(tests/replay/qt)
endif()
