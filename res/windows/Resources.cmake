# The Windows resources of a program target: the manifest (the execution level asked for,
# administrator rights by default), the icon group "ICON_LOGO" and the version block.
set(VELMOR_WIN_EXECUTION_LEVEL requireAdministrator CACHE STRING
  "Execution level in the program's manifest: requireAdministrator, highestAvailable or asInvoker")
find_package(Python3 REQUIRED COMPONENTS Interpreter)

function(velmor_add_windows_resources target)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/windows-resources)
  set(VELMOR_MANIFEST ${dir}/velmor.manifest)
  set(VELMOR_ICON ${dir}/icon_logo.ico)
  configure_file(${PROJECT_SOURCE_DIR}/res/windows/velmor.manifest.in ${VELMOR_MANIFEST} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/res/windows/velmor.rc.in ${dir}/velmor.rc @ONLY)
  add_custom_command(OUTPUT ${VELMOR_ICON}
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/res/windows/make_icon.py
      ${PROJECT_SOURCE_DIR}/res/icon/icon_logo.png ${VELMOR_ICON}
    DEPENDS ${PROJECT_SOURCE_DIR}/res/windows/make_icon.py ${PROJECT_SOURCE_DIR}/res/icon/icon_logo.png
    VERBATIM)
  target_sources(${target} PRIVATE ${dir}/velmor.rc ${VELMOR_ICON})
  set_source_files_properties(${dir}/velmor.rc PROPERTIES OBJECT_DEPENDS "${VELMOR_ICON};${VELMOR_MANIFEST}")
endfunction()
