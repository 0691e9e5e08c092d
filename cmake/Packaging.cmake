# What `cpack` makes: on Windows a ZIP of tessary-cli.exe and the README; on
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
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/tessary-cli.schema.json DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "tessary-${PROJECT_VERSION}-windows-x86_64")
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
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tessary)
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
