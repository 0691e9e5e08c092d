# Read by cpack for each package it makes of the Windows build: the installer's
# own name, tessary-VERSION-setup.exe, beside tessary-VERSION-windows-x86_64.zip.
if(CPACK_GENERATOR STREQUAL "NSIS")
  set(CPACK_PACKAGE_FILE_NAME "tessary-${CPACK_PACKAGE_VERSION}-setup")
endif()
