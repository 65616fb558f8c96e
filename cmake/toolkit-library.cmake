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

# The libraries of this tree that the targets named link, at any depth: STATIC and OBJECT targets, whose
# objects the one archive must hold. A package from outside would have to be named in the CMake
# package and the .pc file too: none is, so one stops the configure.
function(tarnwick_linked_libraries out)
    set(pending ${ARGN})
    set(found)
    while(pending)
        list(POP_FRONT pending name)
        if(NOT TARGET ${name} OR name IN_LIST found)
            continue()
        endif()
        get_target_property(type ${name} TYPE)
        get_target_property(imported ${name} IMPORTED)
        if(imported)
            message(FATAL_ERROR "The installed toolkit would need ${name} from outside this tree")
        elseif(type STREQUAL "INTERFACE_LIBRARY")
            continue()
        endif()
        list(APPEND found ${name})
        get_target_property(linked ${name} LINK_LIBRARIES)
        if(linked)
            list(APPEND pending ${linked})
        endif()
    endwhile()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# One archive: the linker resolves the console calls the toolkit makes from within it, whatever
# order the program names its libraries in. The terminal console is the one a program gets.
tarnwick_linked_libraries(toolkit_parts toolkit platform_terminal)
list(TRANSFORM toolkit_parts REPLACE "(.+)" "$<TARGET_OBJECTS:\\1>" OUTPUT_VARIABLE toolkit_objects)
add_library(tarnwick_toolkit STATIC ${toolkit_objects})
set_target_properties(tarnwick_toolkit PROPERTIES OUTPUT_NAME tarnwick-toolkit EXPORT_NAME toolkit
    LINKER_LANGUAGE CXX)
set(toolkit_include_dir ${CMAKE_INSTALL_INCLUDEDIR}/tarnwick)
target_include_directories(tarnwick_toolkit INTERFACE $<INSTALL_INTERFACE:${toolkit_include_dir}>)

# The archive, the CMake package and the .pc file go to the compiler's multiarch folder where it
# has one (lib/x86_64-linux-gnu on Debian and Ubuntu), under any prefix: pkg-config and CMake
# search it under /usr and /usr/local alike, and an architecture's package keeps them there.
if(CMAKE_LIBRARY_ARCHITECTURE)
    set(toolkit_lib_dir lib/${CMAKE_LIBRARY_ARCHITECTURE})
else()
    set(toolkit_lib_dir ${CMAKE_INSTALL_LIBDIR})
endif()
set(toolkit_cmake_dir ${toolkit_lib_dir}/cmake/TarnwickToolkit)
install(TARGETS tarnwick_toolkit EXPORT TarnwickToolkitTargets
    ARCHIVE DESTINATION ${toolkit_lib_dir} COMPONENT toolkit)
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
set(pkgconfig_dir ${toolkit_lib_dir}/pkgconfig)
string(REGEX REPLACE "[^/]+" ".." pc_up ${pkgconfig_dir})
configure_file(${CMAKE_CURRENT_LIST_DIR}/tarnwick-toolkit.pc.in
    ${PROJECT_BINARY_DIR}/tarnwick-toolkit.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tarnwick-toolkit.pc DESTINATION ${pkgconfig_dir}
    COMPONENT toolkit)
