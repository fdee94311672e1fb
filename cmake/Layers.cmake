# The layers of the program, from the bottom up, and what each may use: the one table that
# the libraries' include folders, the check of their links (both at configure time) and the
# layer test (tests/layers) read. Each layer is the library velmor_<layer> made of one
# folder of sources:
#   platform ← service/http ← service/records ← app ← service, core ← ui ← main.cpp
# (service and core side by side: neither links the other).
set(velmor_layers platform http records app service core ui)

set(velmor_layer_folder_platform platform)
set(velmor_layer_folder_http service/http)
set(velmor_layer_folder_records service/records)
set(velmor_layer_folder_app app)
set(velmor_layer_folder_service service)
set(velmor_layer_folder_core core)
set(velmor_layer_folder_ui ui)

# What each layer may include and link besides itself.
set(velmor_layer_below_platform "")
set(velmor_layer_below_http platform)
set(velmor_layer_below_records platform http)
set(velmor_layer_below_app platform http records)
set(velmor_layer_below_service platform http records app)
set(velmor_layer_below_core platform http records app)
set(velmor_layer_below_ui platform http records app service core)
set(velmor_layer_below_main platform http records app service core ui)

# The layer of a path relative to the top of the tree (the one whose folder holds it most
# closely: service/http/ is http, not service); empty for anything outside the layers.
function(velmor_layer_of path out)
  set(found "")
  set(found_length 0)
  foreach(layer IN LISTS velmor_layers)
    set(folder ${velmor_layer_folder_${layer}})
    string(LENGTH "${folder}/" length)
    string(SUBSTRING "${path}" 0 ${length} start)
    if(start STREQUAL "${folder}/" AND length GREATER found_length)
      set(found ${layer})
      set(found_length ${length})
    endif()
  endforeach()
  if(path STREQUAL "main.cpp")
    set(found main)
  endif()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# Sets OUT to the faults among the libraries LINKED names for LAYER: a layer's library that
# is not below it ("velmor_core links velmor_service"). Anything that is not a layer's
# library (velmor_options, Qt, the system's) is no fault.
function(velmor_layer_link_faults layer linked out)
  set(faults "")
  foreach(item IN LISTS linked)
    # The links of a static library's own reach its users as $<LINK_ONLY:…>.
    string(REGEX MATCHALL "velmor_[a-z_]+" names "${item}")
    foreach(name IN LISTS names)
      string(REGEX REPLACE "^velmor_" "" other "${name}")
      if(other IN_LIST velmor_layers AND NOT other STREQUAL layer AND NOT other IN_LIST velmor_layer_below_${layer})
        list(APPEND faults "velmor_${layer} links ${name}, which is not below it")
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES faults)
  set(${out} "${faults}" PARENT_SCOPE)
endfunction()

# The rest needs a project: the script-mode layer test reads the table and the two
# functions above only.
if(CMAKE_SCRIPT_MODE_FILE)
  return()
endif()

# The folder a layer's sources and users include from: ${CMAKE_BINARY_DIR}/layers/<layer>,
# which holds links to its own folder and to those of the layers below it, and nothing
# else. An include of a header above or beside the layer, in either spelling, is then not
# found and fails the build.
function(velmor_layer_include_dir layer out)
  set(${out} ${CMAKE_BINARY_DIR}/layers/${layer} PARENT_SCOPE)
endfunction()

# Makes that folder for the library of LAYER and gives it to the library and its users.
function(velmor_layer_includes layer)
  velmor_layer_include_dir(${layer} view)
  # Links only: the folder holds nothing else, and removing it never follows them.
  file(REMOVE_RECURSE ${view})
  set(folders "")
  foreach(used IN ITEMS ${layer} ${velmor_layer_below_${layer}})
    list(APPEND folders ${velmor_layer_folder_${used}})
  endforeach()
  foreach(folder IN LISTS folders)
    # A folder inside another of the list comes with that one (service/http with service).
    set(inside FALSE)
    foreach(other IN LISTS folders)
      string(FIND "${folder}" "${other}/" at)
      if(at EQUAL 0)
        set(inside TRUE)
      endif()
    endforeach()
    if(NOT inside)
      get_filename_component(parent ${view}/${folder} DIRECTORY)
      file(MAKE_DIRECTORY ${parent})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${view}/${folder} SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(velmor_${layer} PUBLIC ${view})
endfunction()

# Fails the configuration when a layer's library links one that is not below it.
function(velmor_check_layer_links)
  set(faults "")
  foreach(layer IN LISTS velmor_layers)
    if(NOT TARGET velmor_${layer})
      continue()
    endif()
    get_target_property(own velmor_${layer} LINK_LIBRARIES)
    get_target_property(given velmor_${layer} INTERFACE_LINK_LIBRARIES)
    set(linked "")
    foreach(list IN ITEMS own given)
      if(${list})
        list(APPEND linked ${${list}})
      endif()
    endforeach()
    velmor_layer_link_faults(${layer} "${linked}" found)
    list(APPEND faults ${found})
  endforeach()
  if(faults)
    list(JOIN faults "\n  " text)
    message(FATAL_ERROR "A library links one above or beside it:\n  ${text}")
  endif()
endfunction()
