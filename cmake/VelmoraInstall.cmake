# Installed layout (FHS), the one the programs' data and module locator
# expects relative to their own folder:
#   bin/velmora-cli, bin/velmora
#   lib/velmora/<module>.so          dlopen'ed modules
#   share/velmora/                   data.dat, OCR_RLDA_LN_Gra.tpl, (OCR_Latin.tpl), scenes/, sounds/, translations/
#   share/applications, share/icons/hicolor/scalable/apps, share/metainfo, share/man/man1
# The modules go to lib/velmora and not the multiarch libdir because the
# programs look for them at <program folder>/../lib/velmora.
# Included after every target is defined.

include(GNUInstallDirs)

set(VELMORA_INSTALL_DATADIR "${CMAKE_INSTALL_DATADIR}/velmora")
set(VELMORA_INSTALL_MODULEDIR "lib/velmora")
set(VELMORA_APP_ID "org.velmora.Velmora")

install(TARGETS velmora-cli RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
# Loaded with dlopen, never executed: plain library permissions.
install(TARGETS velmora_opencv_codecs velmora_ffmpeg
        LIBRARY DESTINATION "${VELMORA_INSTALL_MODULEDIR}"
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# Data generated at build time, from the build tree's share/velmora.
install(FILES "${VELMORA_DATA_OUTPUT_DIR}/data.dat" DESTINATION "${VELMORA_INSTALL_DATADIR}")
if(VELMORA_BUILD_TEMPLATE)
  install(FILES "${VELMORA_DATA_OUTPUT_DIR}/OCR_RLDA_LN_Gra.tpl"
          DESTINATION "${VELMORA_INSTALL_DATADIR}")
  if(VELMORA_BUILD_LATIN_TEMPLATE)
    install(FILES "${VELMORA_DATA_OUTPUT_DIR}/OCR_Latin.tpl" DESTINATION "${VELMORA_INSTALL_DATADIR}")
  endif()
else()
  message(STATUS "VELMORA_BUILD_TEMPLATE is OFF: an install lacks the OCR template")
endif()

install(DIRECTORY "${PROJECT_SOURCE_DIR}/data/scenes/"
        DESTINATION "${VELMORA_INSTALL_DATADIR}/scenes" FILES_MATCHING PATTERN "*.png")
install(FILES "${VELMORA_DATA_OUTPUT_DIR}/sounds/paizhao.wav"
        DESTINATION "${VELMORA_INSTALL_DATADIR}/sounds")

# Debian installs manual pages compressed; -n keeps the time stamp out so
# the package is reproducible.
find_program(VELMORA_GZIP gzip REQUIRED)
set(velmora_man_page "${PROJECT_BINARY_DIR}/man/velmora-cli.1.gz")
add_custom_command(
  OUTPUT "${velmora_man_page}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${PROJECT_BINARY_DIR}/man"
  COMMAND ${VELMORA_GZIP} -9n -c "${PROJECT_SOURCE_DIR}/data/man/velmora-cli.1" > "${velmora_man_page}"
  DEPENDS "${PROJECT_SOURCE_DIR}/data/man/velmora-cli.1"
  COMMENT "Compressing the velmora-cli manual page")
add_custom_target(velmora_man_page ALL DEPENDS "${velmora_man_page}")
install(FILES "${velmora_man_page}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")

# The desktop program and what only it uses: its menu entry, icon, AppStream
# description and translations.
if(TARGET velmora)
  install(TARGETS velmora RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
  install(FILES "${PROJECT_SOURCE_DIR}/data/desktop/${VELMORA_APP_ID}.desktop"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
  install(FILES "${PROJECT_SOURCE_DIR}/data/desktop/${VELMORA_APP_ID}.svg"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")
  install(FILES "${PROJECT_SOURCE_DIR}/data/desktop/${VELMORA_APP_ID}.metainfo.xml"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
  install(DIRECTORY "${VELMORA_DATA_OUTPUT_DIR}/translations/"
          DESTINATION "${VELMORA_INSTALL_DATADIR}/translations" OPTIONAL
          FILES_MATCHING PATTERN "*.qm")
endif()
