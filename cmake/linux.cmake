# zarnith for Linux: the window over Qt 6 Widgets, and its test under the offscreen platform.
set(CMAKE_AUTORCC ON)
zarnith_layer(zarnith_qt FOLDERS view/qt LINKS zarnith_view zarnith_posix_machine Qt6::Widgets)
target_sources(zarnith_qt PRIVATE res/zarnith.qrc)

# The machine under the window: the system's own, with Qt's boxes and dialogs.
zarnith_layer(zarnith_linux_machine FOLDERS app/linux LINKS zarnith_posix zarnith_qt)

add_executable(zarnith src/app/linux_main.cpp)
target_link_libraries(zarnith PRIVATE zarnith_qt zarnith_linux_machine)

# The Linux release: cpack -G DEB (or the "package" target) in build/native makes a Debian
# package of zarnith, its desktop entry and icon, this README and the licence; its
# dependencies on Debian's Qt 6 libraries are read from the program by dpkg-shlibdeps.
install(TARGETS zarnith RUNTIME DESTINATION bin)
install(FILES res/zarnith.desktop DESTINATION share/applications)
foreach(size IN ITEMS 16 32)
  install(FILES res/zarnith-${size}.png DESTINATION share/icons/hicolor/${size}x${size}/apps
          RENAME zarnith.png)
endforeach()
install(FILES README.md DESTINATION share/doc/zarnith)
install(FILES LICENSE DESTINATION share/doc/zarnith RENAME copyright)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zarnith)
set(CPACK_PACKAGE_VENDOR Zarnith)
set(CPACK_PACKAGE_CONTACT "Zarnith <zarnith@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "front end for building and trying out Quake III Arena maps")
set(CPACK_PACKAGE_DESCRIPTION "Pick a map, set each compile stage (Bsp, Vis, Light, Bspc), \
press Build: Zarnith runs the map compiler and the bot area compiler one stage after another, \
then starts the game on the new map, with bots and a game type of your choice.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window on Wayland; the game and the compilers it drives.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "ioquake3 | openarena")
include(CPack)
find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
if(DESKTOP_FILE_VALIDATE)
  add_test(NAME package.desktop-entry
    COMMAND ${DESKTOP_FILE_VALIDATE} ${CMAKE_SOURCE_DIR}/res/zarnith.desktop)
endif()

add_subdirectory(tests/qt)
if(Qt6Test_FOUND)
  add_subdirectory(tests/replay/qt)
endif()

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

# The native demo's game: the stand-in with a window, as the real game has one.
add_executable(standin_native_window_quake3 tools/standins/standin.cpp)
set_target_properties(standin_native_window_quake3 PROPERTIES OUTPUT_NAME quake3
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/standins/window)
target_compile_definitions(standin_native_window_quake3 PRIVATE STANDIN_WINDOW
  "STANDIN_TITLE=\"Quake 3\"")
target_link_libraries(standin_native_window_quake3 PRIVATE Qt6::Widgets)
if(TARGET zarnith_posix_tests)
  add_dependencies(zarnith_posix_tests standin_native_window_quake3)
endif()
add_dependencies(zarnith standin_native_window_quake3)
