# `make package`: two Debian packages. tarnwick-config holds the program, its manual page, its
# bash completion and the usual documents; the program is linked statically, so it depends on
# nothing. libtarnwick-toolkit-dev holds the toolkit library as `make install` installs it (the
# static archive, the headers, the CMake package, the pkg-config file and the manual page) and the
# sources of the toolkit demo and the long-task example as its examples.
set(TARNWICK_PACKAGE_MAINTAINER
    "Tarnwick Config maintainers <maintainers@users.noreply.c-seed-39c9a5f4.example>"
    CACHE STRING "The Maintainer field of the Debian packages")
set(dev_package libtarnwick-toolkit-dev)

# The bash completion, where bash-completion looks for it under /usr and, through XDG_DATA_DIRS,
# under /usr/local.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/completion.bash
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions RENAME tarnwick-config
    COMPONENT program)

# The copyright file and the changelog (gzipped without a time stamp, as the manual page is) in
# each package's documents, and the lintian override that the static link needs (in the program's
# package only). The -dev package's documents are in the package only (component toolkit_doc).
set(changelog_gz ${PROJECT_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${changelog_gz}
    COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/packaging/changelog > ${changelog_gz}
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog VERBATIM)
add_custom_target(package_changelog ALL DEPENDS ${changelog_gz})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${changelog_gz}
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/tarnwick-config COMPONENT program)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME tarnwick-config
    COMPONENT debian EXCLUDE_FROM_ALL)
set(dev_doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${dev_package})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${changelog_gz}
    DESTINATION ${dev_doc_dir} COMPONENT toolkit_doc EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/examples/toolkit_demo.cpp
    ${PROJECT_SOURCE_DIR}/examples/long_task.cpp
    DESTINATION ${dev_doc_dir}/examples COMPONENT toolkit_doc EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnwick-config)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${TARNWICK_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# One package per group of components.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
set(CPACK_COMPONENTS_ALL program debian toolkit toolkit_doc)
set(CPACK_COMPONENT_PROGRAM_GROUP program)
set(CPACK_COMPONENT_DEBIAN_GROUP program)
set(CPACK_COMPONENT_TOOLKIT_GROUP dev)
set(CPACK_COMPONENT_TOOLKIT_DOC_GROUP dev)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Labelled with the machine the compiler builds for (what dpkg calls the target's triplet), which
# for a cross build is not the machine building it.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine
    OUTPUT_VARIABLE target_triplet OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
find_program(TARNWICK_DPKG_ARCHITECTURE dpkg-architecture)
if(target_triplet AND TARNWICK_DPKG_ARCHITECTURE)
    execute_process(COMMAND ${TARNWICK_DPKG_ARCHITECTURE} -t ${target_triplet} -qDEB_HOST_ARCH
        OUTPUT_VARIABLE target_architecture OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(target_architecture)
        set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${target_architecture})
    endif()
endif()
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TARNWICK_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME tarnwick-config)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PROGRAM_DESCRIPTION "full-screen editor for the TARNWICK.CFG settings file
Tarnwick Config edits TARNWICK.CFG, the settings file of the Tarnwick BBS log
processor: the path of the BBS's log file, the ASCII and ANSI output paths, the
BBS name and the format of the log. It keeps the file byte for byte what the
DOS-era tools read, and runs in any terminal of 80 x 25 or more with its own
text-mode window toolkit.")
set(CPACK_DEBIAN_DEV_PACKAGE_NAME ${dev_package})
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_DESCRIPTION "text-mode window toolkit for C++ programs (static library)
The Tarnwick window toolkit draws menus, message boxes, prompts and pick lists
on an emulated 80 x 25 PC text screen, shown on the terminal. This package
holds the static library (with the text screen and the terminal console it
draws on), its headers, a CMake package (find_package(TarnwickToolkit)), a
pkg-config file (tarnwick-toolkit), its manual page tarnwick-toolkit(3), and
two example programs' sources.")
include(CPack)
