# Two Debian packages from one build (cpack -G DEB, see scripts/package.sh):
#   divrin-server  the server program, zkpwd, the systemd unit, the system user (postinst),
#                  /etc/divrin/divrin-server.conf (0600, made by postinst), /var/lib/divrin
#   fundhost       the desktop host, the module, the host's libraries, xlsdump, the desktop
#                  entry and the icon
# Their library dependencies come from dpkg-shlibdeps (package dpkg-dev).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME divrin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "divrin")
# ZK_PACKAGE_MAINTAINER: packaging/CMakeLists.txt.
set(CPACK_PACKAGE_CONTACT "${ZK_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZK_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL server host)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The programs find their private libraries through $ORIGIN run paths; dpkg-shlibdeps is told
# where those are in the package being built.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
    ${CPACK_PACKAGING_INSTALL_PREFIX}/${ZK_INSTALL_HOST_LIBDIR}
    ${CPACK_PACKAGING_INSTALL_PREFIX}/${ZK_INSTALL_SERVER_LIBDIR})
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME divrin-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "adduser, init-system-helpers (>= 1.52)")
set(CPACK_DEBIAN_SERVER_PACKAGE_RECOMMENDS "sqlite3")
set(CPACK_COMPONENT_SERVER_DESCRIPTION "application server of the dividend reinvestment frequency settings
Business methods, logins, rights and the four-eyes review over SQLite or
PostgreSQL, served over HTTP as the systemd service divrin-server; with the
parameter cipher tool zkpwd.")
set(CPACK_DEBIAN_HOST_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/fundhost/postinst
    ${PROJECT_SOURCE_DIR}/packaging/fundhost/postrm)
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/divrin-server/postinst
    ${PROJECT_SOURCE_DIR}/packaging/divrin-server/prerm
    ${PROJECT_SOURCE_DIR}/packaging/divrin-server/postrm)

set(CPACK_DEBIAN_HOST_PACKAGE_NAME fundhost)
set(CPACK_DEBIAN_HOST_PACKAGE_SECTION misc)
# Qt's Chinese texts and a CJK font for "宋体" are found at run time, not linked.
set(CPACK_DEBIAN_HOST_PACKAGE_RECOMMENDS "qt6-translations-l10n, fonts-noto-cjk")
set(CPACK_COMPONENT_HOST_DESCRIPTION "desktop fund accounting host with the dividend reinvestment module
The host fundhost, its service, control and common libraries, and the module
of the dividend reinvestment frequency settings, for the desks that work with
divrin-server; with the workbook checking tool xlsdump.")

include(CPack)
