# What `cpack` makes: on Windows a ZIP of tessary.exe, tessary-cli.exe and the
# README, and an installer of the same; on
# Linux a .deb of the window and the command line, with their desktop entry,
# icon and the MIME type of .hod files (Debian's triggers update the desktop,
# MIME and icon databases; the package needs no scripts of its own).
set(CPACK_PACKAGE_NAME "tessary")
set(CPACK_PACKAGE_VENDOR "Tessary")
set(CPACK_PACKAGE_CONTACT "Tessary developers <tessary@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Homeworld2 model (.hod) viewer and exporter")
set(CPACK_PACKAGE_DESCRIPTION
    "Tessary opens Homeworld2 model files (.hod), logs every chunk and field, lists their meshes, textures and joints, exports meshes as OBJ/MTL and textures as DDS/TGA, and previews textures. tessary-cli does the same for whole folders of models at once.")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  install(TARGETS tessary-cli RUNTIME DESTINATION .)
  if(TARGET tessary)
    install(TARGETS tessary RUNTIME DESTINATION .)
  endif()
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/tessary-cli.schema.json
          ${PROJECT_SOURCE_DIR}/docs/hod-model.schema.json DESTINATION .)
  set(CPACK_GENERATOR ZIP NSIS)
  # The ZIP is tessary-VERSION-windows-x86_64.zip, the installer tessary-VERSION-setup.exe
  # (cmake/CPackWindows.cmake names each as cpack makes it).
  set(CPACK_PACKAGE_FILE_NAME "tessary-${PROJECT_VERSION}-windows-x86_64")
  set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/CPackWindows.cmake)
  # The installer (NSIS, makensis from Debian's nsis package): into Program Files\Tessary,
  # a Start-menu entry for the window, .hod files opened by it on a double click,
  # an uninstaller (also in Settings > Apps) that takes all of it away again.
  set(CPACK_PACKAGE_INSTALL_DIRECTORY "Tessary")
  # A 64-bit installer, as the programs are (Debian's nsis has the amd64 stubs and plugins).
  set(CPACK_NSIS_DEFINES "Target amd64-unicode")
  set(CPACK_NSIS_PACKAGE_NAME "Tessary ${PROJECT_VERSION}")
  set(CPACK_NSIS_DISPLAY_NAME "Tessary ${PROJECT_VERSION}")
  set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
  set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/data/tessary.ico)
  set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/data/tessary.ico)
  set(CPACK_NSIS_INSTALLED_ICON_NAME tessary.exe)
  set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
  set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
  set(CPACK_NSIS_URL_INFO_ABOUT "https://tessary.example.org")
  if(TARGET tessary)
    set(CPACK_PACKAGE_EXECUTABLES tessary "Tessary")
    # The installer's script as cpack's configuration writes it: \\ for a backslash, \" for a quote.
    set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS [=[
  WriteRegStr SHCTX \"Software\\Classes\\.hod\" \"\" \"Tessary.hod\"
  WriteRegStr SHCTX \"Software\\Classes\\Tessary.hod\" \"\" \"Homeworld2 model\"
  WriteRegStr SHCTX \"Software\\Classes\\Tessary.hod\\DefaultIcon\" \"\" \"$INSTDIR\\tessary.exe,0\"
  WriteRegStr SHCTX \"Software\\Classes\\Tessary.hod\\shell\\open\\command\" \"\" '\"$INSTDIR\\tessary.exe\" \"%1\"'
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
]=])
    set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS [=[
  ReadRegStr $0 SHCTX \"Software\\Classes\\.hod\" \"\"
  StrCmp $0 \"Tessary.hod\" 0 +2
    DeleteRegKey SHCTX \"Software\\Classes\\.hod\"
  DeleteRegKey SHCTX \"Software\\Classes\\Tessary.hod\"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
]=])
  endif()
else()
  include(GNUInstallDirs)
  install(TARGETS tessary-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(TARGET tessary)
    install(TARGETS tessary RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    set(data ${PROJECT_SOURCE_DIR}/data)
    install(FILES ${data}/tessary.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${data}/tessary-hod.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
    install(FILES ${data}/tessary.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
    install(FILES ${data}/tessary-48.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps
            RENAME tessary.png)
  endif()
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/tessary-cli.schema.json
          ${PROJECT_SOURCE_DIR}/docs/hod-model.schema.json DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tessary)
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
  set(CPACK_DEBIAN_PACKAGE_SECTION "games")
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The window's platform plugin, which dpkg-shlibdeps cannot see.
  if(TARGET tessary)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
  endif()
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "shared-mime-info, desktop-file-utils, hicolor-icon-theme")
endif()

include(CPack)
