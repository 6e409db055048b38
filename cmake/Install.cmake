# Installation into a prefix (cmake --install) and the Debian package (cpack -G DEB).
include(GNUInstallDirs)

set(QUILLMAR_APP_ID io.github.quillmar.Quillmar)
set(quillmarData ${PROJECT_SOURCE_DIR}/data)
set(quillmarDocDir ${CMAKE_INSTALL_DATADIR}/doc/quillmar)

# The program itself is installed by src/app; here go the files a desktop looks for.
install(FILES ${quillmarData}/${QUILLMAR_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${quillmarData}/${QUILLMAR_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${quillmarData}/quillmar.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${quillmarData}/icons/quillmar.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${QUILLMAR_APP_ID}.svg)
foreach(size 16 24 32 48 64 128 256)
  install(FILES ${quillmarData}/icons/quillmar-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${QUILLMAR_APP_ID}.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${quillmarDocDir} RENAME copyright)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${quillmarDocDir})

# Debian package: quillmar_<version>_amd64.deb, installed under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillmar)
set(CPACK_PACKAGE_VENDOR "The Quillmar developers")
set(CPACK_PACKAGE_CONTACT "The Quillmar developers <quillmar@example.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keep pairs of folders in step")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Quillmar keeps pairs of folders, or single files, in step. Each pair has a"
  "source, a target, exclude patterns and one of ten actions: Publish, Update,"
  "Sync, Refresh, Copy, Copy-Replace, Move, Move-Replace, Rename and Delete."
  "Only the changed chunks of a file are rewritten. A preview shows the planned"
  "actions as a checked list to trim before running. Batches run from a menu,"
  "or unattended from the command line and cron without a display.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# Qt loads its platform plugins (xcb, and offscreen for runs without a display, both shipped in
# libqt6gui6) only at run time, so the linked libraries alone do not name them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6widgets6 (>= 6.4), libqt6gui6 (>= 6.4)")
# dpkg-shlibdeps (package dpkg-dev) adds the packages of every library the program links, so one
# that a later change links in is never missed; without it, the rest of the list by hand.
find_program(QUILLMAR_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(QUILLMAR_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  message(STATUS "dpkg-shlibdeps not found: the package lists its library dependencies by hand")
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libqt6core6 (>= 6.4), libc6, libstdc++6, libgcc-s1")
endif()
include(CPack)
