# The configuration's check of the layers' links (velmor_check_layer_links in
# cmake/Layers.cmake), on links that run up, sideways and down: it must name each of the
# first two kinds and none of the third.
#
#   cmake -P CheckLinks.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/Layers.cmake)

set(failed FALSE)
# layer | what its library links | the faults expected, "|" between them
foreach(row IN ITEMS
    "platform|velmor_app|velmor_platform links velmor_app, which is not below it"
    "core|velmor_app,velmor_service,Qt6::Widgets|velmor_core links velmor_service, which is not below it"
    "http|$<LINK_ONLY:velmor_records>|velmor_http links velmor_records, which is not below it"
    "records|velmor_platform,$<LINK_ONLY:velmor_http>,velmor_options|"
    "ui|velmor_service,velmor_core,velmor_new_operator|"
    "service|velmor_ui,velmor_core|velmor_service links velmor_ui, which is not below it|velmor_service links velmor_core, which is not below it")
  string(REPLACE "|" ";" fields "${row}")
  list(POP_FRONT fields layer linked)
  string(REPLACE "," ";" linked "${linked}")
  velmor_layer_link_faults(${layer} "${linked}" faults)
  if(NOT "${faults}" STREQUAL "${fields}")
    message("${layer} linking ${linked}: found \"${faults}\", expected \"${fields}\"")
    set(failed TRUE)
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "the link check is wrong")
endif()
message(STATUS "the link check names every link that runs up or sideways")
