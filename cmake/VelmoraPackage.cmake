# The Debian package (scripts/package.sh runs `cpack -G DEB`). Its Depends
# line is what dpkg-shlibdeps finds in the installed programs and modules,
# plus what is only opened at run time and so invisible to it.

set(CPACK_PACKAGE_NAME "velmora")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Velmora developers")
set(CPACK_PACKAGE_CONTACT "Velmora developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "capture station for USB document cameras")
set(CPACK_PACKAGE_DESCRIPTION
    "Velmora finds the page under a document camera, crops and straightens it, turns it \
colour, grey or black-and-white, cleans and stamps it, and saves it as images, PDF or \
multi-page TIF documents, merged pairs, barcode-named files or recognised Chinese text. \
velmora-cli drives the same pipeline from the command line; without a camera a virtual \
camera plays the bundled sample scenes.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR "DEB")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Velmora developers")
set(CPACK_DEBIAN_PACKAGE_SECTION "graphics")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The watermark asks fontconfig for "Arial" (Liberation Sans stands in) and
# falls back to a CJK face for Chinese text; fontconfig's cache keeps that
# look-up from scanning every font file at each start.
set(velmora_runtime_depends
    "fontconfig" "fonts-liberation" "fonts-noto-cjk | fonts-wqy-zenhei | fonts-wqy-microhei")
# Libraries opened on first use (cmake/VelmoraDeps.cmake) are in no
# program's list of needed libraries, so dpkg-shlibdeps cannot see them.
get_property(velmora_lazy_files GLOBAL PROPERTY VELMORA_LAZY_LIBRARY_FILES)
foreach(file IN LISTS velmora_lazy_files)
  execute_process(COMMAND dpkg-query -S "${file}" OUTPUT_VARIABLE owner ERROR_QUIET
                  RESULT_VARIABLE failed)
  string(REGEX MATCH "^[^:,]+" package "${owner}")
  if(NOT failed AND package)
    list(APPEND velmora_runtime_depends "${package}")
  endif()
endforeach()
if(TARGET velmora)
  # Qt finds its platform plugins at run time (xcb, wayland, offscreen).
  list(APPEND velmora_runtime_depends "qt6-qpa-plugins")
endif()
list(JOIN velmora_runtime_depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)

include(CPack)
