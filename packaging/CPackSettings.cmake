# The Debian package (`cpack -G DEB` in the build folder). Its dependencies are derived from the
# installed programs' shared libraries with dpkg-shlibdeps, not listed by hand. On Windows, `cpack`
# builds the MSI and the portable zip instead.
set(CPACK_PACKAGE_NAME tarnwick)
set(CPACK_PACKAGE_VENDOR Brackenholt)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Take a timed series of snapshots of a VirtualBox virtual machine")
set(CPACK_PACKAGE_DESCRIPTION
    "Tarnwick takes a series of snapshots of one VirtualBox virtual machine at a fixed interval,
with progress, cancelling between snapshots, VirtualBox's nesting limit checked before a series
starts and an optional limit on the snapshots a series keeps. tarnwick-cli runs the same series
from cron, systemd or an ssh session.")
set(CPACK_PACKAGE_CONTACT "Brackenholt <${TARNWICK_SUPPORT_ADDRESS}>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# VirtualBox itself is not in Debian's main archive; the package works with whatever VBoxManage
# the user points it at.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "virtualbox")
set(CPACK_STRIP_FILES ON)
if(WIN32)
    # tarnwick-<version>-x64.zip (one top folder of that name) and .msi; CPack stages the install
    # rules' tree and packaging/windows/MsiBuild.cmake turns it into the MSI.
    set(CPACK_GENERATOR "ZIP;External")
    set(CPACK_PACKAGE_FILE_NAME "tarnwick-${PROJECT_VERSION}-x64")
    set(CPACK_EXTERNAL_ENABLE_STAGING ON)
    set(CPACK_EXTERNAL_PACKAGE_SCRIPT "${PROJECT_BINARY_DIR}/packaging/windows/MsiBuild.cmake")
endif()
include(CPack)
