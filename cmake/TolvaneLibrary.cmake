# tolvane_library(NAME FOLDERS folder... [SOURCES file...] [PER_OS name...] [DEPENDS target...])
#
# One static library per box of the layer diagram. Its headers are published through a staging
# folder of links that holds only the headers directly in FOLDERS (subfolders are other boxes),
# so a library sees its own headers and those of what it DEPENDS on, and an include that points
# up the diagram fails to compile instead of building quietly.
# A service that differs by system has one header and a source for each: PER_OS name builds
# <name>.cpp for Linux and <name>Win32.cpp for Windows.
function(tolvane_library name)
  cmake_parse_arguments(arg "" "" "FOLDERS;SOURCES;PER_OS;DEPENDS" ${ARGN})
  if(WIN32)
    list(TRANSFORM arg_PER_OS APPEND Win32.cpp OUTPUT_VARIABLE os_sources)
  else()
    list(TRANSFORM arg_PER_OS APPEND .cpp OUTPUT_VARIABLE os_sources)
  endif()
  add_library(${name} STATIC ${arg_SOURCES} ${os_sources})
  set(stage ${CMAKE_BINARY_DIR}/include/${name})
  file(REMOVE_RECURSE ${stage})
  foreach(folder IN LISTS arg_FOLDERS)
    file(GLOB headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${folder}/*.h)
    file(MAKE_DIRECTORY ${stage}/${folder})
    foreach(header IN LISTS headers)
      get_filename_component(file ${header} NAME)
      file(CREATE_LINK ${header} ${stage}/${folder}/${file} SYMBOLIC)
    endforeach()
  endforeach()
  target_include_directories(${name} PUBLIC ${stage})
  target_link_libraries(${name} PUBLIC ${arg_DEPENDS} PRIVATE tolvane_warnings)
  # The box is its first folder; tolvane_write_layers lists each box with the boxes it links.
  list(GET arg_FOLDERS 0 box)
  set_property(GLOBAL APPEND PROPERTY TOLVANE_LIBRARIES ${name})
  set_property(GLOBAL PROPERTY TOLVANE_BOX_${name} ${box})
  set_property(GLOBAL PROPERTY TOLVANE_DEPENDS_${name} ${arg_DEPENDS})
endfunction()

# tolvane_write_layers(FILE): one line per library, "BOX: BOX, BOX", the boxes it links (other
# targets, such as system libraries, left out), for cmake/CheckLayers.cmake to hold against the
# README's list. Called once every library is declared.
function(tolvane_write_layers file)
  get_property(libraries GLOBAL PROPERTY TOLVANE_LIBRARIES)
  set(text "")
  foreach(library IN LISTS libraries)
    get_property(box GLOBAL PROPERTY TOLVANE_BOX_${library})
    get_property(depends GLOBAL PROPERTY TOLVANE_DEPENDS_${library})
    set(links "")
    foreach(dependency IN LISTS depends)
      get_property(known GLOBAL PROPERTY TOLVANE_BOX_${dependency} SET)
      if(known)
        get_property(linked GLOBAL PROPERTY TOLVANE_BOX_${dependency})
        list(APPEND links ${linked})
      endif()
    endforeach()
    list(JOIN links ", " links)
    string(APPEND text "${box}: ${links}\n")
  endforeach()
  file(WRITE ${file} "${text}")
endfunction()
