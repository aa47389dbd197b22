# `cmake --install` and the Debian package (cpack -G DEB).
#
#   bin/quorva                              the engine inside; no project library
#   lib/.../quorva/quorva-qt                the program windows are handed to
#   lib/.../quorva/libquorva_*.so           private, found through $ORIGIN
#   lib/.../quorva/plugins/Example.so       where Open With looks for plug-ins
#   share/applications/quorva.desktop
#   share/metainfo/io.github.quorva.Compare.metainfo.xml
#   share/icons/hicolor/scalable/apps/quorva.svg
#   share/man/man1/quorva.1
#
# Nothing installed refers to the build tree: every run path is relative.

# The build tree uses the installed run paths too: otherwise CMake pads the
# build tree's run path with empty entries to make room for the install one,
# and the loader reads an empty entry as the working folder, so a program
# started there would load libraries from wherever the user stands.
# `quorva` links no project library and needs no run path; `quorva-qt` lives
# beside the libraries, in the build tree as installed.
set_target_properties(quorva-qt quorva_core quorva_gui PROPERTIES
  BUILD_WITH_INSTALL_RPATH ON
  INSTALL_RPATH "$ORIGIN")

install(TARGETS quorva RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS quorva-qt RUNTIME DESTINATION ${QUORVA_INSTALL_PRIVATE_LIBDIR})
install(TARGETS quorva_core quorva_gui
  LIBRARY DESTINATION ${QUORVA_INSTALL_PRIVATE_LIBDIR} NAMELINK_SKIP)
install(TARGETS quorva_example_plugin
  LIBRARY DESTINATION ${QUORVA_INSTALL_PRIVATE_LIBDIR}/plugins)

install(FILES ${CMAKE_SOURCE_DIR}/dist/quorva.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/dist/io.github.quorva.Compare.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# The window's own icon (GuiMain.cpp) is the same picture.
install(FILES ${CMAKE_SOURCE_DIR}/toolbar/icons/SessionBtn.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME quorva.svg)
install(FILES ${CMAKE_SOURCE_DIR}/dist/quorva.1
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The Debian package. dpkg-shlibdeps finds the Qt libraries linked; the
# SVG icon engine that Qt loads at run time to draw every button is named
# here, since nothing links it, and so is libgit2, loaded by its soname when
# a comparison leaves out what git ignores; the X11 platform plug-in comes with Qt's GUI
# library. The printed reports' fonts are recommended.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorva)
set(CPACK_PACKAGE_VENDOR "Quorva Compare")
set(CPACK_PACKAGE_CONTACT "Quorva Compare developers <quorva@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "compare folder trees and text files side by side")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The libraries loaded by their soname are no link dependency
# dpkg-shlibdeps can see: their packages are named from the sonames.
string(REGEX REPLACE "^libgit2\\.so\\.(.*)$" "libgit2-\\1" QUORVA_LIBGIT2_PACKAGE ${LIBGIT2_SONAME})
string(REGEX REPLACE "^libarchive\\.so\\.(.*)$" "libarchive\\1" QUORVA_LIBARCHIVE_PACKAGE
  ${LIBARCHIVE_SONAME})
string(REGEX REPLACE "^libcrypto\\.so\\.(.*)$" "libssl\\1" QUORVA_LIBCRYPTO_PACKAGE ${LIBCRYPTO_SONAME})
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libqt6svg6, ${QUORVA_LIBGIT2_PACKAGE}, ${QUORVA_LIBARCHIVE_PACKAGE}, ${QUORVA_LIBCRYPTO_PACKAGE}")
# rclone only for remote sides.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation, rclone")
set(CPACK_PACKAGE_DESCRIPTION
  "Quorva Compare shows two folder trees in one list, paired by name and
coloured by state, and copies, deletes and renames between the sides with
backups. Its viewer aligns two text files line by line, steps through the
differences, moves blocks across and saves either side. It also compares,
reports and takes snapshots from the command line.")
set(CPACK_STRIP_FILES ON)
include(CPack)

if(QUORVA_BUILD_TESTS)
  # Installs into a temporary root and runs the installed copy; the second
  # builds the Debian package and unpacks it there instead.
  add_test(NAME Package.Install
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/package-test.sh ${CMAKE_BINARY_DIR} install)
  add_test(NAME Package.Deb
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/package-test.sh ${CMAKE_BINARY_DIR} deb)
  # git difftool with the README's configuration.
  add_test(NAME Git.Difftool COMMAND ${CMAKE_SOURCE_DIR}/scripts/git-test.sh $<TARGET_FILE:quorva>)
  set_tests_properties(Git.Difftool PROPERTIES SKIP_RETURN_CODE 77)
endif()
