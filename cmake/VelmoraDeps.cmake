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
