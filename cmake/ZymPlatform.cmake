# zym_platform_library(NAME SOURCES ... [DEPS ...] [PKG ...])
# One static library per platform folder; headers are included as "folder/Header.h".
# Public platform headers include no third-party header, so a host of the editor library needs
# nothing but our headers; the libraries behind them are recorded for the shared library's link.
function(zym_platform_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PKG" ${ARGN})
  add_library(platform_${name} STATIC ${ARG_SOURCES})
  target_include_directories(platform_${name} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/platform>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/QPPhotoEditorSDK/platform>)
  foreach(dep IN LISTS ARG_DEPS)
    target_link_libraries(platform_${name} PUBLIC ${dep})
    if(NOT dep MATCHES "^platform_")
      set_property(GLOBAL APPEND PROPERTY ZYM_PLATFORM_EXTERNAL_LIBRARIES ${dep})
    endif()
  endforeach()
  foreach(pkg IN LISTS ARG_PKG)
    string(MAKE_C_IDENTIFIER ${pkg} var)
    if(NOT TARGET PkgConfig::${var})
      pkg_check_modules(${var} REQUIRED IMPORTED_TARGET GLOBAL ${pkg})
    endif()
    target_link_libraries(platform_${name} PUBLIC PkgConfig::${var})
    set_property(GLOBAL APPEND PROPERTY ZYM_PLATFORM_EXTERNAL_LIBRARIES PkgConfig::${var})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY ZYM_PLATFORM_LIBRARIES platform_${name})
endfunction()
