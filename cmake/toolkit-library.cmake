# The window toolkit as a library for other programs: one static archive holding the toolkit, the
# text screen and the platform parts they run on (the PC text pages and the real terminal's
# console), its two public headers, a CMake package and a pkg-config file.
#
#     find_package(TarnwickToolkit REQUIRED)
#     target_link_libraries(my-program PRIVATE TarnwickToolkit::toolkit)
#
#     c++ -std=c++20 my-program.cpp $(pkg-config --cflags --libs tarnwick-toolkit)
#
# The headers go to include/tarnwick/ under their folder names, so a program includes them as the
# examples do ("toolkit/toolkit.h"). Neither may include a header that is not installed: the
# outside-program test builds against the installed prefix alone.
include(CMakePackageConfigHelpers)

# One archive: the linker resolves the console calls the toolkit makes from within it, whatever
# order the program names its libraries in.
add_library(tarnwick_toolkit STATIC
    $<TARGET_OBJECTS:toolkit> $<TARGET_OBJECTS:screen> $<TARGET_OBJECTS:platform_core>
    $<TARGET_OBJECTS:platform_terminal_core> $<TARGET_OBJECTS:platform_terminal>)
set_target_properties(tarnwick_toolkit PROPERTIES OUTPUT_NAME tarnwick-toolkit EXPORT_NAME toolkit
    LINKER_LANGUAGE CXX)
set(toolkit_include_dir ${CMAKE_INSTALL_INCLUDEDIR}/tarnwick)
target_include_directories(tarnwick_toolkit INTERFACE $<INSTALL_INTERFACE:${toolkit_include_dir}>)

set(toolkit_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/TarnwickToolkit)
install(TARGETS tarnwick_toolkit EXPORT TarnwickToolkitTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT toolkit)
install(FILES toolkit/toolkit.h DESTINATION ${toolkit_include_dir}/toolkit COMPONENT toolkit)
install(FILES screen/text_screen.h DESTINATION ${toolkit_include_dir}/screen COMPONENT toolkit)
install(EXPORT TarnwickToolkitTargets NAMESPACE TarnwickToolkit::
    DESTINATION ${toolkit_cmake_dir} COMPONENT toolkit)

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/TarnwickToolkitConfig.cmake.in
    ${PROJECT_BINARY_DIR}/TarnwickToolkitConfig.cmake INSTALL_DESTINATION ${toolkit_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/TarnwickToolkitConfigVersion.cmake
    COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/TarnwickToolkitConfig.cmake
    ${PROJECT_BINARY_DIR}/TarnwickToolkitConfigVersion.cmake
    DESTINATION ${toolkit_cmake_dir} COMPONENT toolkit)

# The .pc file finds the prefix from where it lies, so the tree can be installed or moved anywhere.
set(pkgconfig_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
string(REGEX REPLACE "[^/]+" ".." pc_up ${pkgconfig_dir})
configure_file(${CMAKE_CURRENT_LIST_DIR}/tarnwick-toolkit.pc.in
    ${PROJECT_BINARY_DIR}/tarnwick-toolkit.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tarnwick-toolkit.pc DESTINATION ${pkgconfig_dir}
    COMPONENT toolkit)
