# tarnwick_add_resource_bundle(<target> <folder> <prefix>)
# Compiles every file below <folder> into Windows resources of the executable that links
# <target> (an interface library carrying the generated .rc). Items are resources of the type
# TARNWICKUI with the numbers 1001, 1002, ... in the order of the index, resource 1000: one line
# per item, "<prefix><path>" (e.g. /app/main.html). Engine::Start(<prefix>) serves them as
# this://app/. README.md files are left out. A file named <name>.in is a template: it is
# configured with CMake's @VARIABLE@ values at configure time and served as <name>. The file list
# is taken at configure time (re-globbed when files come or go).
function(tarnwick_add_resource_bundle target folder prefix)
    get_filename_component(folder "${folder}" ABSOLUTE)
    file(GLOB_RECURSE items RELATIVE "${folder}" CONFIGURE_DEPENDS "${folder}/*")
    list(FILTER items EXCLUDE REGEX "(^|/)README\\.md$")
    set(generatedFolder "${CMAKE_CURRENT_BINARY_DIR}/${target}-generated")
    set(templates ${items})
    list(FILTER templates INCLUDE REGEX "\\.in$")
    list(FILTER items EXCLUDE REGEX "\\.in$")
    set(files "")
    foreach(template IN LISTS templates)
        string(REGEX REPLACE "\\.in$" "" item "${template}")
        configure_file("${folder}/${template}" "${generatedFolder}/${item}" @ONLY)
        list(APPEND items "${item}")
    endforeach()
    list(SORT items)
    set(index "")
    set(entries "")
    set(dependencies "")
    set(number 1001)
    foreach(item IN LISTS items)
        if(EXISTS "${generatedFolder}/${item}")
            set(file "${generatedFolder}/${item}")
        else()
            set(file "${folder}/${item}")
        endif()
        string(APPEND index "${prefix}${item}\n")
        string(APPEND entries "${number} TARNWICKUI \"${file}\"\n")
        list(APPEND dependencies "${file}")
        math(EXPR number "${number} + 1")
    endforeach()
    set(indexFile "${CMAKE_CURRENT_BINARY_DIR}/${target}.index")
    file(CONFIGURE OUTPUT "${indexFile}" CONTENT "${index}" @ONLY)
    set(rc "${CMAKE_CURRENT_BINARY_DIR}/${target}.rc")
    file(CONFIGURE OUTPUT "${rc}" CONTENT "1000 TARNWICKUI \"${indexFile}\"\n${entries}" @ONLY)
    add_library(${target} INTERFACE)
    target_sources(${target} INTERFACE "${rc}")
    # The resource compiler reads the items, which CMake does not scan for. A source's properties
    # belong to a directory: programs elsewhere that link the bundle repeat them with
    # tarnwick_resource_bundle_depends().
    set_source_files_properties("${rc}" PROPERTIES OBJECT_DEPENDS "${indexFile};${dependencies}")
    set_target_properties(${target} PROPERTIES
        TARNWICK_BUNDLE_RC "${rc}" TARNWICK_BUNDLE_DEPENDS "${indexFile};${dependencies}")
endfunction()

# tarnwick_resource_bundle_depends(<program> <bundle>)
# Rebuilds <program>'s copy of <bundle>'s resources when an item changes, for a program defined
# outside the bundle's directory.
function(tarnwick_resource_bundle_depends program bundle)
    get_target_property(rc ${bundle} TARNWICK_BUNDLE_RC)
    get_target_property(dependencies ${bundle} TARNWICK_BUNDLE_DEPENDS)
    set_source_files_properties("${rc}" TARGET_DIRECTORY ${program}
        PROPERTIES OBJECT_DEPENDS "${dependencies}")
endfunction()
