# Installation into a prefix (cmake --install) and the Debian package (cpack -G DEB).
include(GNUInstallDirs)

set(QUILLMAR_APP_ID io.github.quillmar.quillmar)
set(quillmarData ${PROJECT_SOURCE_DIR}/data)
set(quillmarDocDir ${CMAKE_INSTALL_DATADIR}/doc/quillmar)

# The program itself is installed by src/app; here go the files a desktop looks for.
install(FILES ${quillmarData}/${QUILLMAR_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The metainfo names the project's web page and the README's pictures there.
set(QUILLMAR_SCREENSHOT_URL "https://raw.githubusercontent.com/quillmar/quillmar/main/docs/screenshots"
    CACHE STRING "Web folder holding the README's pictures, for the AppStream metadata")
configure_file(${quillmarData}/${QUILLMAR_APP_ID}.metainfo.xml
               ${PROJECT_BINARY_DIR}/data/${QUILLMAR_APP_ID}.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/data/${QUILLMAR_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The man page and the changelog go in compressed, without a time stamp in the gzip header
# (gzip -n), so that the same sources give the same package.
find_program(QUILLMAR_GZIP gzip REQUIRED)
configure_file(${quillmarData}/changelog.in ${PROJECT_BINARY_DIR}/data/changelog @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/data/quillmar.1.gz
  COMMAND sh -c "\"$0\" -9nc \"$1\" >\"$2\"" ${QUILLMAR_GZIP} ${quillmarData}/quillmar.1
          ${PROJECT_BINARY_DIR}/data/quillmar.1.gz
  DEPENDS ${quillmarData}/quillmar.1 VERBATIM)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/data/changelog.gz
  COMMAND sh -c "\"$0\" -9nc \"$1\" >\"$2\"" ${QUILLMAR_GZIP} ${PROJECT_BINARY_DIR}/data/changelog
          ${PROJECT_BINARY_DIR}/data/changelog.gz
  DEPENDS ${PROJECT_BINARY_DIR}/data/changelog VERBATIM)
add_custom_target(quillmar_compressed_docs ALL
  DEPENDS ${PROJECT_BINARY_DIR}/data/quillmar.1.gz ${PROJECT_BINARY_DIR}/data/changelog.gz)
install(FILES ${PROJECT_BINARY_DIR}/data/quillmar.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_BINARY_DIR}/data/changelog.gz DESTINATION ${quillmarDocDir})

# A daily batch of the active pairs as a systemd user timer, which each user enables for
# themselves (systemctl --user enable --now quillmar-batch.timer); nothing enables it here.
install(FILES ${quillmarData}/systemd/quillmar-batch.service ${quillmarData}/systemd/quillmar-batch.timer
        DESTINATION lib/systemd/user)
install(FILES ${quillmarData}/completion/quillmar
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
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
# The README shows these pictures by their relative paths.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/screenshots DESTINATION ${quillmarDocDir}/docs
        FILES_MATCHING PATTERN "*.png")

# Debian package: quillmar_<version>_amd64.deb, installed under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillmar)
set(CPACK_PACKAGE_VENDOR "The Quillmar developers")
set(CPACK_PACKAGE_CONTACT "${QUILLMAR_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUILLMAR_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${QUILLMAR_HOMEPAGE}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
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
# dpkg-shlibdeps (package dpkg-dev) names the package of every library the program links, with
# the version its symbols need, so one that a later change links in is never missed. Qt's
# platform plugins (xcb, and offscreen for runs without a display), which Qt loads only at run
# time, come with libqt6gui6, which the program links. Without dpkg-shlibdeps the list is kept
# by hand.
find_program(QUILLMAR_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(QUILLMAR_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  message(STATUS "dpkg-shlibdeps not found: the package lists its library dependencies by hand")
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "libqt6widgets6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6core6 (>= 6.4), libc6, libstdc++6, libgcc-s1")
endif()
# Opening a folder, a log too large for the log viewer or the README from the credits label in
# the desktop's own program goes through xdg-open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
include(CPack)
