# tarnwick_add_layer(<name> [TARGET <library>] [PUBLIC_HEADERS <header>...] [SOURCES <file>...]
#                    [DEPENDS <target>...] [PRIVATE_DEPENDS <target>...])
#
# Builds the folder <name>/ as the static library tarnwick-<name> (or <library>). Callers see only the listed
# public headers, included as "<name>/<header>"; the layer's own sources see their whole folder.
# Include paths are staged under the build folder (links to the real files), and nothing puts the
# repository root on an include path: a header of a layer that is not linked, or not public,
# cannot be included, so a call into a higher layer fails to build.
function(tarnwick_add_layer name)
    cmake_parse_arguments(ARG "" "TARGET" "PUBLIC_HEADERS;SOURCES;DEPENDS;PRIVATE_DEPENDS" ${ARGN})
    if(NOT ARG_TARGET)
        set(ARG_TARGET tarnwick-${name})
    endif()
    set(stage "${CMAKE_BINARY_DIR}/layers/${name}")
    # Staged anew at every configure, so a header that left the public list is gone.
    file(REMOVE_RECURSE "${stage}")
    file(MAKE_DIRECTORY "${stage}/public/${name}" "${stage}/private")
    foreach(header IN LISTS ARG_PUBLIC_HEADERS)
        get_filename_component(folder "${stage}/public/${name}/${header}" DIRECTORY)
        file(MAKE_DIRECTORY "${folder}")
        file(CREATE_LINK "${CMAKE_CURRENT_SOURCE_DIR}/${header}"
             "${stage}/public/${name}/${header}" SYMBOLIC)
    endforeach()
    file(CREATE_LINK "${CMAKE_CURRENT_SOURCE_DIR}" "${stage}/private/${name}" SYMBOLIC)

    add_library(${ARG_TARGET} STATIC ${ARG_SOURCES})
    target_include_directories(${ARG_TARGET}
        PUBLIC "$<BUILD_INTERFACE:${stage}/public>"
        PRIVATE "${stage}/private")
    target_link_libraries(${ARG_TARGET}
        PUBLIC ${ARG_DEPENDS}
        PRIVATE ${ARG_PRIVATE_DEPENDS} tarnwick-warnings)
endfunction()

# The folder into which a layer's build generates public headers of its own.
function(tarnwick_layer_public_folder name result)
    set(${result} "${CMAKE_BINARY_DIR}/layers/${name}/public/${name}" PARENT_SCOPE)
endfunction()
