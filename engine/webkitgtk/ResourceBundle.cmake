# tarnwick_add_resource_bundle(<target> <folder> <prefix>)
# Compiles every file below <folder> into a GResource bundle under the resource path <prefix>
# (e.g. /app/) and builds it as the object library <target>. Linking the target into an
# executable registers the bundle at start; Engine::Start(<prefix>) serves it as this://app/.
# README.md files are left out. A file named <name>.in is a template: it is configured with
# CMake's @VARIABLE@ values at configure time and served as <name>. The file list is taken at
# configure time (re-globbed when files come or go).
function(tarnwick_add_resource_bundle target folder prefix)
    get_filename_component(folder "${folder}" ABSOLUTE)
    file(GLOB_RECURSE items RELATIVE "${folder}" CONFIGURE_DEPENDS "${folder}/*")
    list(FILTER items EXCLUDE REGEX "(^|/)README\\.md$")
    set(generatedFolder "${CMAKE_CURRENT_BINARY_DIR}/${target}-generated")
    set(templates ${items})
    list(FILTER templates INCLUDE REGEX "\\.in$")
    list(FILTER items EXCLUDE REGEX "\\.in$")
    set(dependencies "")
    foreach(template IN LISTS templates)
        string(REGEX REPLACE "\\.in$" "" item "${template}")
        configure_file("${folder}/${template}" "${generatedFolder}/${item}" @ONLY)
        list(APPEND items "${item}")
        list(APPEND dependencies "${generatedFolder}/${item}")
    endforeach()
    list(SORT items)
    set(entries "")
    foreach(item IN LISTS items)
        string(APPEND entries "    <file>${item}</file>\n")
        if(EXISTS "${folder}/${item}")
            list(APPEND dependencies "${folder}/${item}")
        endif()
    endforeach()
    set(xml "${CMAKE_CURRENT_BINARY_DIR}/${target}.gresource.xml")
    file(CONFIGURE OUTPUT "${xml}" CONTENT
"<?xml version=\"1.0\" encoding=\"UTF-8\"?>
<gresources>
  <gresource prefix=\"${prefix}\">
${entries}  </gresource>
</gresources>
" @ONLY)
    string(MAKE_C_IDENTIFIER "${target}" cName)
    set(source "${CMAKE_CURRENT_BINARY_DIR}/${target}.gresource.c")
    add_custom_command(
        OUTPUT "${source}"
        COMMAND "${TARNWICK_GLIB_COMPILE_RESOURCES}" --generate-source "--sourcedir=${folder}"
                "--sourcedir=${generatedFolder}" "--c-name=${cName}" "--target=${source}" "${xml}"
        DEPENDS "${xml}" ${dependencies}
        COMMENT "Compiling the resource bundle ${target} from ${folder}"
        VERBATIM)
    add_library(${target} OBJECT "${source}")
    target_link_libraries(${target} PRIVATE PkgConfig::TarnwickGio)
endfunction()
