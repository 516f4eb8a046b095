# Shared helpers: warnings, sanitizers and the one-library-per-folder rule.

set(VELMORA_WARNINGS -Wall -Wextra -Wshadow -Wnon-virtual-dtor)

function(velmora_warnings target)
  target_compile_options(${target} PRIVATE ${VELMORA_WARNINGS})
endfunction()

# The sanitizers of VELMORA_SANITIZE for one target of the project's own code.
# The link option is PUBLIC for libraries, so whatever links an instrumented
# library also links the sanitizer runtime. Build-time data generators never
# call this: they stay optimised and unsanitised in every build.
function(velmora_sanitize target)
  if(NOT VELMORA_SANITIZE)
    return()
  endif()
  target_compile_options(${target} PRIVATE -fsanitize=${VELMORA_SANITIZE} -fno-omit-frame-pointer
                         -fno-sanitize-recover=all)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "STATIC_LIBRARY")
    target_link_options(${target} INTERFACE -fsanitize=${VELMORA_SANITIZE})
  else()
    target_link_options(${target} PRIVATE -fsanitize=${VELMORA_SANITIZE})
  endif()
endfunction()

# One static library per source folder, named velmora_<folder>, holding every
# .cpp of the folder. Headers are included as "<folder>/<file>.h".
function(velmora_folder_library name)
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT sources)
    # A folder whose code is all headers still gives a library, so every
    # layer can be linked the same way.
    set(sources "${CMAKE_CURRENT_BINARY_DIR}/empty_layer.cpp")
    file(WRITE ${sources} "")
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_compile_features(${name} PUBLIC cxx_std_20)
  velmora_warnings(${name})
  velmora_sanitize(${name})
endfunction()

# One GoogleTest executable per test folder: every *_test.cpp of the folder.
# PROPERTIES go to every test found in it.
function(velmora_folder_tests name)
  cmake_parse_arguments(ARG "" "" "LIBS;PROPERTIES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp"
       "${CMAKE_CURRENT_SOURCE_DIR}/*_fixture.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} velmora_test_support
                        GTest::gtest GTest::gtest_main)
  velmora_warnings(${name})
  velmora_sanitize(${name})
  if(VELMORA_SANITIZE MATCHES "thread")
    target_sources(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests/support/opencv_serial_under_tsan.cpp")
    target_link_libraries(${name} PRIVATE opencv_core)
  endif()
  if(ARG_PROPERTIES)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 PROPERTIES ${ARG_PROPERTIES})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120)
  endif()
endfunction()
