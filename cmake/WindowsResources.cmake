# tarnwick_add_windows_resources(<target> DESCRIPTION <text>)
#
# Gives a Windows executable its resources: the version information (from project(VERSION)),
# the application manifest (run as the invoker, per-monitor DPI aware) and the program icon,
# ui/icons/tarnwick.svg rendered to an .ico at build time (rsvg-convert and icotool, Debian's
# librsvg2-bin and icoutils). Does nothing for other platforms.
set(TARNWICK_WINDOWS_RESOURCES_DIR "${CMAKE_CURRENT_LIST_DIR}/windows")

function(tarnwick_windows_icon result)
    set(icon "${CMAKE_BINARY_DIR}/windows-resources/tarnwick.ico")
    if(NOT TARGET tarnwick-windows-icon)
        find_program(TARNWICK_RSVG_CONVERT rsvg-convert REQUIRED)
        find_program(TARNWICK_ICOTOOL icotool REQUIRED)
        set(svg "${PROJECT_SOURCE_DIR}/ui/icons/tarnwick.svg")
        set(folder "${CMAKE_BINARY_DIR}/windows-resources")
        set(pngs)
        set(render)
        # The sizes Windows asks for (lists, title bars, the taskbar, Explorer's views); the
        # largest is kept as PNG inside the .ico, as Windows expects.
        foreach(size 16 24 32 48 64)
            list(APPEND pngs "${folder}/tarnwick-${size}.png")
            list(APPEND render COMMAND "${TARNWICK_RSVG_CONVERT}" -w ${size} -h ${size}
                 -o "${folder}/tarnwick-${size}.png" "${svg}")
        endforeach()
        add_custom_command(OUTPUT "${icon}"
            COMMAND "${CMAKE_COMMAND}" -E make_directory "${folder}"
            ${render}
            COMMAND "${TARNWICK_RSVG_CONVERT}" -w 256 -h 256 -o "${folder}/tarnwick-256.png" "${svg}"
            COMMAND "${TARNWICK_ICOTOOL}" -c -o "${icon}" ${pngs} "--raw=${folder}/tarnwick-256.png"
            DEPENDS "${svg}"
            COMMENT "Rendering the program icon"
            VERBATIM)
        add_custom_target(tarnwick-windows-icon DEPENDS "${icon}")
    endif()
    set(${result} "${icon}" PARENT_SCOPE)
endfunction()

function(tarnwick_add_windows_resources target)
    if(NOT WIN32)
        return()
    endif()
    cmake_parse_arguments(ARG "" "DESCRIPTION" "" ${ARGN})
    tarnwick_windows_icon(TARNWICK_RESOURCE_ICON)
    set(folder "${CMAKE_CURRENT_BINARY_DIR}/${target}-resources")
    set(TARNWICK_RESOURCE_DESCRIPTION "${ARG_DESCRIPTION}")
    set(TARNWICK_RESOURCE_FILE_NAME "${target}.exe")
    set(TARNWICK_RESOURCE_INTERNAL_NAME "${target}")
    set(TARNWICK_RESOURCE_MANIFEST "${folder}/${target}.manifest")
    # Four numbers, however many project(VERSION) gives.
    foreach(part MAJOR MINOR PATCH TWEAK)
        set(TARNWICK_VERSION_${part} "${PROJECT_VERSION_${part}}")
        if(TARNWICK_VERSION_${part} STREQUAL "")
            set(TARNWICK_VERSION_${part} 0)
        endif()
    endforeach()
    configure_file("${TARNWICK_WINDOWS_RESOURCES_DIR}/Program.manifest.in"
                   "${TARNWICK_RESOURCE_MANIFEST}" @ONLY)
    configure_file("${TARNWICK_WINDOWS_RESOURCES_DIR}/Program.rc.in" "${folder}/${target}.rc"
                   @ONLY)
    target_sources(${target} PRIVATE "${folder}/${target}.rc")
    # The resource compiler reads the icon and the manifest, which CMake does not scan for.
    set_source_files_properties("${folder}/${target}.rc" PROPERTIES
        OBJECT_DEPENDS "${TARNWICK_RESOURCE_ICON};${TARNWICK_RESOURCE_MANIFEST}")
    add_dependencies(${target} tarnwick-windows-icon)
endfunction()
