# Every outside library comes from Debian's packages (scripts/install-deps.sh).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenCV REQUIRED COMPONENTS core imgproc imgcodecs videoio)
# What the product links. OpenCV's video module stays out of it: binding it
# and the libraries it pulls in costs every start of velmora-cli about a
# tenth of a second, and video files are read through FFmpeg instead. The
# same goes for imgcodecs (GDAL's chain of well over a hundred libraries):
# JPEG, PNG and TIFF are read and written with their libraries directly, and
# every other format through a module that loads imgcodecs on first use
# (src/output/codec_module). Tests and tools may still use ${OpenCV_LIBS}.
set(VELMORA_OPENCV_LIBS opencv_core opencv_imgproc)

pkg_check_modules(JPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(TIFF REQUIRED IMPORTED_TARGET libtiff-4)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(QRENCODE REQUIRED IMPORTED_TARGET libqrencode)

# libharu: Debian's libhpdf-dev ships no pkg-config file.
find_library(HPDF_LIBRARY NAMES hpdf REQUIRED)
find_path(HPDF_INCLUDE_DIR NAMES hpdf.h REQUIRED)
pkg_check_modules(ZBAR REQUIRED IMPORTED_TARGET zbar)


# Camera layer: V4L2 through libv4l2, sound from ALSA; recording and video
# files through FFmpeg, linked only by the velmora_ffmpeg module.
pkg_check_modules(V4L2 REQUIRED IMPORTED_TARGET libv4l2)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswscale)
pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET alsa)
pkg_check_modules(UDEV REQUIRED IMPORTED_TARGET libudev)

# Libraries the product opens on first use instead of linking them
# (src/base/lazy_library.h): each start of a program maps and relocates
# every linked library, and these serve only some commands. Code that calls
# them compiles against their headers through a Velmora::Lazy<NAME> target,
# which also defines VELMORA_<NAME>_SONAME, the name dlopen is given.
function(velmora_lazy_library name libraries)
  # pkg-config lists what the library requires after the library itself.
  list(GET libraries 0 library)
  get_filename_component(real "${library}" REALPATH)
  execute_process(COMMAND "${CMAKE_OBJDUMP}" -p "${real}" OUTPUT_VARIABLE dump
                  RESULT_VARIABLE failed)
  string(REGEX MATCH "SONAME +([^ \n]+)" found "${dump}")
  if(failed OR NOT CMAKE_MATCH_1)
    message(FATAL_ERROR "cannot read the soname of ${library}")
  endif()
  add_library(Velmora::Lazy${name} INTERFACE IMPORTED GLOBAL)
  target_compile_definitions(Velmora::Lazy${name} INTERFACE
                             VELMORA_${name}_SONAME="${CMAKE_MATCH_1}")
  target_include_directories(Velmora::Lazy${name} SYSTEM INTERFACE ${ARGN})
  # The package must still depend on it (cmake/VelmoraPackage.cmake).
  set_property(GLOBAL APPEND PROPERTY VELMORA_LAZY_LIBRARY_FILES "${real}")
endfunction()

velmora_lazy_library(TIFF "${TIFF_LINK_LIBRARIES}" ${TIFF_INCLUDE_DIRS})
velmora_lazy_library(HPDF "${HPDF_LIBRARY}" ${HPDF_INCLUDE_DIR})
velmora_lazy_library(FREETYPE "${FREETYPE_LINK_LIBRARIES}" ${FREETYPE_INCLUDE_DIRS})
velmora_lazy_library(FONTCONFIG "${FONTCONFIG_LINK_LIBRARIES}" ${FONTCONFIG_INCLUDE_DIRS})
velmora_lazy_library(ALSA "${ALSA_LINK_LIBRARIES}" ${ALSA_INCLUDE_DIRS})
