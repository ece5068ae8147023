# tarnwick_write_msi(STAGE <installed tree> VERSION <a.b.c[.d]> OUTPUT <file.msi> WORK <folder>)
#
# Builds the Windows Installer package of whatever the install rules put into STAGE: every file
# becomes a component of its own (its GUID derived from its path, so it stays the same across
# versions), a program named tarnwick.exe gets the Start menu shortcut "Tarnwick", and the folder
# of tarnwick-cli.exe is what ADDTOPATH=1 adds to the machine's PATH. The ProductCode is derived
# from the version's first three parts (a new one per version, the same for a rebuild), the
# UpgradeCode is fixed.
#
# wixl (msitools 0.101, Debian 12) cannot express everything: what it lacks is added to its
# output with msibuild (the Environment table and its actions, the PATH component's condition,
# the condition on the search for the remembered PATH choice, ADDTOPATH as a secure property, a
# plain shortcut target), each where it is done below.
#
# Needs, set by the caller: TARNWICK_MSI_TEMPLATE (Tarnwick.wxs.in), TARNWICK_MSI_ICON,
# TARNWICK_MSI_HELP_LINK, TARNWICK_MSI_SUPPORT_ADDRESS, TARNWICK_WIXL, TARNWICK_MSIBUILD,
# TARNWICK_MSIINFO.

# Every Tarnwick package, of every version, shares this code: Windows Installer finds older and
# newer installations through it. Never change it.
set(TARNWICK_MSI_UPGRADE_CODE "6E1A7F0C-3B52-4C1D-9A8E-2F4B7D9C5E31")

function(tarnwick_msi_xml_escape result text)
    string(REPLACE "&" "&amp;" text "${text}")
    string(REPLACE "<" "&lt;" text "${text}")
    string(REPLACE ">" "&gt;" text "${text}")
    string(REPLACE "\"" "&quot;" text "${text}")
    set(${result} "${text}" PARENT_SCOPE)
endfunction()

# An identifier for the installer's tables (letters, digits, underscores; 72 characters at
# most), the same for the same path in every package.
function(tarnwick_msi_id result prefix path)
    string(SHA1 hash "${path}")
    string(SUBSTRING "${hash}" 0 24 hash)
    set(${result} "${prefix}${hash}" PARENT_SCOPE)
endfunction()

function(tarnwick_msi_guid result name)
    string(UUID guid NAMESPACE "${TARNWICK_MSI_UPGRADE_CODE}" NAME "${name}" TYPE SHA1 UPPER)
    set(${result} "${guid}" PARENT_SCOPE)
endfunction()

# Windows Installer compares the first three parts of a version only, each within a limit.
function(tarnwick_msi_check_version version)
    if(NOT version MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)(\\.[0-9]+)?$")
        message(FATAL_ERROR "MSI: '${version}' is no version of three or four numbers")
    endif()
    if(CMAKE_MATCH_1 GREATER 255 OR CMAKE_MATCH_2 GREATER 255 OR CMAKE_MATCH_3 GREATER 65535)
        message(FATAL_ERROR "MSI: '${version}' is beyond Windows Installer's 255.255.65535")
    endif()
endfunction()

# The <Directory>, <Component> and <File> elements of one folder of the stage, recursively.
# Appends to the caller's `xml`, `refs` and `ids` (relative path -> file id, as ids_<path>).
function(tarnwick_msi_folder stage folder files indent)
    set(here "")
    set(subfolders "")
    foreach(file IN LISTS files)
        get_filename_component(parent "${file}" DIRECTORY)
        if(parent STREQUAL folder)
            list(APPEND here "${file}")
        elseif(folder STREQUAL "" OR parent MATCHES "^${folder}/")
            if(folder STREQUAL "")
                set(rest "${parent}")
            else()
                string(LENGTH "${folder}/" skip)
                string(SUBSTRING "${parent}" ${skip} -1 rest)
            endif()
            string(REGEX REPLACE "/.*" "" child "${rest}")
            if(folder STREQUAL "")
                list(APPEND subfolders "${child}")
            else()
                list(APPEND subfolders "${folder}/${child}")
            endif()
        endif()
    endforeach()
    list(REMOVE_DUPLICATES subfolders)

    if(folder STREQUAL "")
        set(directoryId INSTALLDIR)
    else()
        tarnwick_msi_id(directoryId D "${folder}")
    endif()
    foreach(file IN LISTS here)
        tarnwick_msi_id(fileId F "${file}")
        tarnwick_msi_id(componentId C "${file}")
        tarnwick_msi_guid(guid "component:${file}")
        get_filename_component(name "${file}" NAME)
        tarnwick_msi_xml_escape(xmlName "${name}")
        file(RELATIVE_PATH source / "${stage}/${file}")
        tarnwick_msi_xml_escape(xmlSource "${source}")
        string(APPEND xml "${indent}<Component Id=\"${componentId}\" Guid=\"${guid}\" Win64=\"yes\">\n")
        string(APPEND xml "${indent}  <File Id=\"${fileId}\" Name=\"${xmlName}\" Source=\"${xmlSource}\" KeyPath=\"yes\"")
        string(TOLOWER "${name}" lowerName)
        if(lowerName STREQUAL "tarnwick.exe")
            # wixl writes advertised shortcuts only; the target becomes the file afterwards.
            string(APPEND xml ">\n${indent}    <Shortcut Id=\"StartMenuShortcut\" Directory=\"ProgramMenuFolder\""
                " Name=\"Tarnwick\" Description=\"Take a timed series of snapshots of a VirtualBox virtual machine\""
                " Icon=\"tarnwick.ico\" WorkingDirectory=\"${directoryId}\" Advertise=\"yes\"/>\n${indent}  </File>\n")
            set(msiWindowFile "${fileId}" PARENT_SCOPE)
        else()
            string(APPEND xml "/>\n")
        endif()
        string(APPEND xml "${indent}</Component>\n")
        string(APPEND refs "      <ComponentRef Id=\"${componentId}\"/>\n")
        if(lowerName STREQUAL "tarnwick-cli.exe")
            set(msiPathDirectory "${directoryId}" PARENT_SCOPE)
        endif()
    endforeach()
    foreach(subfolder IN LISTS subfolders)
        tarnwick_msi_id(subId D "${subfolder}")
        get_filename_component(name "${subfolder}" NAME)
        tarnwick_msi_xml_escape(xmlName "${name}")
        string(APPEND xml "${indent}<Directory Id=\"${subId}\" Name=\"${xmlName}\">\n")
        tarnwick_msi_folder("${stage}" "${subfolder}" "${files}" "${indent}  ")
        string(APPEND xml "${indent}</Directory>\n")
    endforeach()
    foreach(name xml refs msiWindowFile msiPathDirectory)
        if(DEFINED ${name})
            set(${name} "${${name}}" PARENT_SCOPE)
        endif()
    endforeach()
endfunction()

# wixl finds sources only relative to its working folder: it runs in /, the .wxs names every
# source relative to /.
function(tarnwick_msi_run)
    execute_process(COMMAND ${ARGN} WORKING_DIRECTORY / RESULT_VARIABLE status
                    OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT status EQUAL 0)
        list(GET ARGN 0 program)
        message(FATAL_ERROR "MSI: ${program} failed (${status}):\n${out}")
    endif()
endfunction()

function(tarnwick_write_msi)
    cmake_parse_arguments(ARG "" "STAGE;VERSION;OUTPUT;WORK" "" ${ARGN})
    tarnwick_msi_check_version("${ARG_VERSION}")
    file(GLOB_RECURSE files RELATIVE "${ARG_STAGE}" LIST_DIRECTORIES false "${ARG_STAGE}/*")
    list(SORT files)
    if(NOT files)
        message(FATAL_ERROR "MSI: nothing is installed in ${ARG_STAGE}")
    endif()

    set(xml "")
    set(refs "")
    tarnwick_msi_folder("${ARG_STAGE}" "" "${files}" "            ")
    if(NOT DEFINED msiPathDirectory)
        message(FATAL_ERROR "MSI: ${ARG_STAGE} holds no tarnwick-cli.exe")
    endif()

    set(msiVersion "${ARG_VERSION}")
    set(msiUpgradeCode "${TARNWICK_MSI_UPGRADE_CODE}")
    # Windows Installer tells versions apart by their first three parts only; two packages that
    # differ in the fourth share a ProductCode, so the second is refused as already installed
    # rather than put beside the first.
    string(REGEX MATCH "^[0-9]+\\.[0-9]+\\.[0-9]+" comparedVersion "${ARG_VERSION}")
    tarnwick_msi_guid(msiProductCode "product:${comparedVersion}")
    tarnwick_msi_guid(msiPathEntryGuid "component:PATH")
    tarnwick_msi_guid(msiInstallFolderGuid "component:install folder")
    tarnwick_msi_guid(msiBrackenholtFolderGuid "component:Brackenholt folder")
    set(msiDirectories "${xml}")
    set(msiComponentRefs "${refs}")
    file(RELATIVE_PATH msiIcon / "${TARNWICK_MSI_ICON}")
    tarnwick_msi_xml_escape(msiHelpLink "${TARNWICK_MSI_HELP_LINK}")
    tarnwick_msi_xml_escape(msiSupportLink "mailto:${TARNWICK_MSI_SUPPORT_ADDRESS}")
    tarnwick_msi_xml_escape(msiContact "${TARNWICK_MSI_SUPPORT_ADDRESS}")
    set(msiDowngradeMessage
        "A newer version of Tarnwick is already installed. To install this older one, uninstall Tarnwick first (Settings, Apps); your settings are kept.")
    set(pathNote "ADDTOPATH=1 adds tarnwick-cli to the PATH.")
    if(DEFINED msiWindowFile)
        set(msiComments "Tarnwick takes a timed series of snapshots of a VirtualBox virtual machine. It needs the Microsoft Edge WebView2 Runtime, which this installer does not include: Windows 11 has it, and Windows 10 gets it with Microsoft Edge. ${pathNote}")
    else()
        set(msiComments "Tarnwick's command line, tarnwick-cli, takes a timed series of snapshots of a VirtualBox virtual machine. This package has no window program and no Start menu entry. ${pathNote}")
    endif()

    file(MAKE_DIRECTORY "${ARG_WORK}")
    set(wxs "${ARG_WORK}/tarnwick.wxs")
    configure_file("${TARNWICK_MSI_TEMPLATE}" "${wxs}" @ONLY)
    file(REMOVE "${ARG_OUTPUT}")
    tarnwick_msi_run("${TARNWICK_WIXL}" -a x64 -o "${ARG_OUTPUT}" "${wxs}")

    # The PATH entry, as a table file (its value holds a semicolon, which a CMake list would
    # split): "=" sets the variable, "-" removes the entry with its component, "*" makes it the
    # machine's; "[~];" appends to the value already there.
    set(environment "${ARG_WORK}/Environment.idt")
    file(WRITE "${environment}"
        "Environment\tName\tValue\tComponent_\ns72\tl255\tL255\ts72\nEnvironment\tEnvironment\n"
        "PathEntry\t=-*PATH\t[~];[${msiPathDirectory}]\tPathEntry\n")
    set(queries
        "UPDATE `Component` SET `Condition` = 'ADDTOPATH=1' WHERE `Component` = 'PathEntry'"
        # The remembered choice counts only when the command line makes none (ADDTOPATH=0 drops
        # the entry in an upgrade).
        "UPDATE `InstallExecuteSequence` SET `Condition` = 'NOT ADDTOPATH' WHERE `Action` = 'AppSearch'"
        "UPDATE `InstallUISequence` SET `Condition` = 'NOT ADDTOPATH' WHERE `Action` = 'AppSearch'"
        "INSERT INTO `InstallExecuteSequence` (`Action`, `Condition`, `Sequence`) VALUES ('RemoveEnvironmentStrings', '', 3300)"
        "INSERT INTO `InstallExecuteSequence` (`Action`, `Condition`, `Sequence`) VALUES ('WriteEnvironmentStrings', '', 5200)")
    if(DEFINED msiWindowFile)
        list(APPEND queries
            "UPDATE `Shortcut` SET `Target` = '[#${msiWindowFile}]' WHERE `Shortcut` = 'StartMenuShortcut'")
    endif()
    set(arguments "")
    foreach(query IN LISTS queries)
        list(APPEND arguments -q "${query}")
    endforeach()
    tarnwick_msi_run("${TARNWICK_MSIBUILD}" "${ARG_OUTPUT}" -i "${environment}" ${arguments})

    # ADDTOPATH, from the command line or the search, must reach the part of the installation
    # that runs with the machine's rights: it joins the secure properties.
    set(properties "${ARG_WORK}/Property.idt")
    execute_process(COMMAND "${TARNWICK_MSIINFO}" export "${ARG_OUTPUT}" Property
                    OUTPUT_VARIABLE table RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "MSI: msiinfo could not read the Property table back")
    endif()
    string(REGEX REPLACE "\nSecureCustomProperties\t([^\r\n]*)" "\nSecureCustomProperties\t\\1;ADDTOPATH"
           table "${table}")
    if(NOT table MATCHES "\nSecureCustomProperties\t[^\r\n]*;ADDTOPATH")
        message(FATAL_ERROR "MSI: wixl wrote no SecureCustomProperties to extend")
    endif()
    file(WRITE "${properties}" "${table}")
    tarnwick_msi_run("${TARNWICK_MSIBUILD}" "${ARG_OUTPUT}" -i "${properties}")
endfunction()
