# zym_platform_library(NAME SOURCES ... [DEPS ...] [PKG ...] [INTERNAL_HEADERS ...])
# One static library per platform folder; headers are included as "folder/Header.h".
# INTERNAL_HEADERS are the folder's own helpers, no platform interface: they are not installed.
# Public platform headers include no third-party header, so a host of the editor library needs
# nothing but our headers; the libraries behind them are recorded for the shared library's link.
function(zym_platform_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PKG;INTERNAL_HEADERS" ${ARGN})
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
  foreach(header IN LISTS ARG_INTERNAL_HEADERS)
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${header})
      message(FATAL_ERROR "platform_${name}: no internal header ${header}")
    endif()
    set_property(GLOBAL APPEND PROPERTY ZYM_PLATFORM_INTERNAL_HEADERS ${name}/${header})
  endforeach()
endfunction()
