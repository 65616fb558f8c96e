# `make package`: a Debian package of the program, its manual page and the usual documents. The
# toolkit library is for `make install` only. The program is linked statically, so the package
# depends on nothing.
set(TARNWICK_PACKAGE_MAINTAINER
    "Tarnwick Config maintainers <maintainers@users.noreply.c-seed-39c9a5f4.example>"
    CACHE STRING "The Maintainer field of the Debian package")

# The copyright file, the changelog (gzipped without a time stamp, as the manual page is) and the
# lintian override that the static link needs (in the package only).
set(doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/tarnwick-config)
set(changelog_gz ${PROJECT_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${changelog_gz}
    COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/packaging/changelog > ${changelog_gz}
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog VERBATIM)
add_custom_target(package_changelog ALL DEPENDS ${changelog_gz})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${changelog_gz}
    DESTINATION ${doc_dir} COMPONENT program)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME tarnwick-config
    COMPONENT debian EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnwick-config)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${TARNWICK_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${PROJECT_BINARY_DIR};${PROJECT_NAME};program;/" "${PROJECT_BINARY_DIR};${PROJECT_NAME};debian;/")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TARNWICK_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "full-screen editor for the TARNWICK.CFG settings file
Tarnwick Config edits TARNWICK.CFG, the settings file of the Tarnwick BBS log
processor: the path of the BBS's log file, the ASCII and ANSI output paths, the
BBS name and the format of the log. It keeps the file byte for byte what the
DOS-era tools read, and runs in any terminal of 80 x 25 or more with its own
text-mode window toolkit.")
include(CPack)
