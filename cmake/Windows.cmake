# The programs as Windows takes them: each with its icon and version resource;
# the window a GUI program (no console of its own) with Qt's Windows platform
# plugin and styles linked in, Qt being static (scripts/windows-qt.sh builds it).
enable_language(RC)

function(tessary_windows_resource target description)
  set(TESSARY_RC_NAME ${target})
  set(TESSARY_RC_FILE ${target}.exe)
  set(TESSARY_RC_DESCRIPTION "${description}")
  set(TESSARY_RC_ICON "${PROJECT_SOURCE_DIR}/data/tessary.ico")
  configure_file(${PROJECT_SOURCE_DIR}/data/tessary.rc.in ${CMAKE_BINARY_DIR}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_BINARY_DIR}/${target}.rc)
endfunction()

tessary_windows_resource(tessary-cli "Tessary command line: Homeworld2 model (.hod) logs and exports")

if(TARGET tessary)
  tessary_windows_resource(tessary "Tessary: Homeworld2 model (.hod) viewer and exporter")
  set_target_properties(tessary PROPERTIES WIN32_EXECUTABLE ON RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
  # The one platform plugin and the Windows styles; no image format plugin (PNG is built in).
  qt_import_plugins(tessary INCLUDE_BY_TYPE platforms Qt6::QWindowsIntegrationPlugin
                    INCLUDE_BY_TYPE styles Qt6::QWindowsVistaStylePlugin EXCLUDE_BY_TYPE imageformats)
endif()
