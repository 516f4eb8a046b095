# Shared helpers: warnings, sanitizers and the one-library-per-folder rule.

set(VELMORA_WARNINGS -Wall -Wextra -Wshadow -Wnon-virtual-dtor)

function(velmora_warnings target)
  target_compile_options(${target} PRIVATE ${VELMORA_WARNINGS})
endfunction()

# Applies to every target defined after the call (the tools come before it).
macro(velmora_apply_sanitizers)
  if(VELMORA_SANITIZE)
    add_compile_options(-fsanitize=${VELMORA_SANITIZE} -fno-omit-frame-pointer
                        -fno-sanitize-recover=all)
    add_link_options(-fsanitize=${VELMORA_SANITIZE})
  endif()
endmacro()

# One static library per source folder, named velmora_<folder>, holding every
# .cpp of the folder. Headers are included as "<folder>/<file>.h".
function(velmora_folder_library name)
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT sources)
    # A layer with nothing built yet still takes part in the link chain.
    set(sources "${CMAKE_CURRENT_BINARY_DIR}/empty_layer.cpp")
    file(WRITE ${sources} "")
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_compile_features(${name} PUBLIC cxx_std_20)
  velmora_warnings(${name})
endfunction()

# One GoogleTest executable per test folder: every *_test.cpp of the folder.
function(velmora_folder_tests name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp"
       "${CMAKE_CURRENT_SOURCE_DIR}/*_fixture.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} velmora_test_support
                        GTest::gtest GTest::gtest_main)
  velmora_warnings(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120
                       PROPERTIES ENVIRONMENT "VELMORA_TEST=1")
endfunction()
