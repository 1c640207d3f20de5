# The Debian package: `cpack` in a configured build folder makes quorbel_<version>_<arch>.deb.
# Run-time libraries come from dpkg-shlibdeps, over the program and its decoder modules; what the
# program loads without linking it (Qt's translations for the dialog's texts, the font that stands
# in for Tahoma) no library scan finds, so it is named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorbel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Quorbel developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "rename a batch of photos to a base name and a running number")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(QUORBEL_MAINTAINER "Quorbel developers <quorbel@tembrik.de>"
    CACHE STRING "Maintainer named in the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QUORBEL_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${QUORBEL_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the program loads without linking it: Qt's own translations, the font standing in for
# Tahoma, and the platform plug-in for Wayland sessions. Every picture format it reads comes with
# Qt Gui itself or with a decoder module of ours; none needs Qt's extra image-format plug-ins.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, fonts-liberation2, qt6-wayland")
# CPack puts the summary in front and indents each line itself.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Quorbel renames a batch of photo files in one pass: pick the pictures in an
open dialog with a preview, put them in order, type a base name, a first
number, a step and a digit count, and every file is renamed inside its own
folder to the base name, the zero-padded running number and its old
extension. An existing file is never replaced; each file that cannot be
renamed gets one line in the log box. The window is in German.")
include(CPack)
