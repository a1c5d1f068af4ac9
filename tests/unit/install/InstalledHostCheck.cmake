# cmake -P InstalledHostCheck.cmake: see CMakeLists.txt beside it for the variables.
function(fail message)
  message(FATAL_ERROR "installed host check: ${message}")
endfunction()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    fail("${command} failed (${result}):\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

# Every quoted include of an installed header is found in the installed tree, as a host's
# compiler would look for it.
set(includes ${prefix}/${INCLUDEDIR})
set(platform ${includes}/QPPhotoEditorSDK/platform)
file(GLOB_RECURSE headers ${includes}/*.h)
list(LENGTH headers count)
if(count EQUAL 0)
  fail("no header was installed under ${includes}")
endif()
set(missing "")
foreach(header IN LISTS headers)
  file(STRINGS ${header} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  get_filename_component(dir ${header} DIRECTORY)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" included "${line}")
    if(NOT EXISTS ${dir}/${included} AND NOT EXISTS ${includes}/${included} AND NOT EXISTS ${platform}/${included})
      file(RELATIVE_PATH name ${includes} ${header})
      string(APPEND missing "\n  ${name} includes \"${included}\", which is not installed")
    endif()
  endforeach()
endforeach()
if(missing)
  fail("installed headers include what is not installed:${missing}")
endif()

# The platform folders' internal helpers stay out.
string(REPLACE "|" ";" internal "${INTERNAL_HEADERS}")
foreach(header IN LISTS internal)
  if(EXISTS ${platform}/${header})
    fail("the internal header ${header} was installed")
  endif()
endforeach()

# A host project that knows nothing but the installed package.
set(configure ${CMAKE_COMMAND} -S ${HOST_SOURCE_DIR} -B ${WORK_DIR}/host -G ${GENERATOR}
  -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=RelWithDebInfo
  "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${CXX_FLAGS}")
if(CXX_LAUNCHER)
  list(APPEND configure -DCMAKE_CXX_COMPILER_LAUNCHER=${CXX_LAUNCHER})
endif()
run(${configure})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/host)
run(${WORK_DIR}/host/qp_host ${prefix}/${LIBDIR}/QPPhotoEditorSDKResourceBundle.bundle)
message(STATUS "${run_output}")
