#!/usr/bin/env bash
# The Windows packages as a user and an administrator meet them. Each case that installs boots a
# Wine prefix of its own (fresh, in a temporary folder) and stops only that prefix's server.
#   tables   the MSI's tables (msiinfo), its codes across versions, the zip's files (no Wine)
#   install  msiexec /i /qn: files where the tables say, no shortcut without a window program,
#            Add/Remove Programs, the installed tarnwick-cli (--version, a 3-snapshot series
#            against the VBoxManage stand-in), PATH untouched; msiexec /x removes it all and
#            leaves the settings folder
#   window   a package with a window program, installed with ADDTOPATH=1: the Start menu
#            shortcut, tarnwick-cli found by name in a new cmd; removal takes both away
#   upgrade  older packages (built here, with files of their own), then this one: one entry,
#            files replaced, settings kept, the PATH choice kept across an upgrade and dropped by
#            ADDTOPATH=0; an older one again is refused
# Usage: check-msi.sh <case> <build folder> <version> <source folder>
# The build folder holds the packages `cpack` made there (tarnwick-<version>-x64.msi and .zip).
set -euo pipefail
case=$1 build=$2 version=$3 source=$4
msi=$build/tarnwick-$version-x64.msi
zip=$build/tarnwick-$version-x64.zip
fail() { echo "check-msi $case: $*" >&2; exit 1; }
[ -f "$msi" ] && [ -f "$zip" ] || fail "no packages in $build: run cpack there first"

work=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-msi-XXXXXX")
# Only the server of the prefix booted here is stopped: the WINEPREFIX this script inherits is the
# one the other Windows tests run in at the same time (tools/run-tests).
own_prefix=
cleanup() {
    if [ -n "$own_prefix" ]; then WINEPREFIX=$own_prefix wineserver -k >/dev/null 2>&1 || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

# --- the package's tables -------------------------------------------------------------------
table() { msiinfo export "$1" "$2" | tail -n +4 | tr -d '\r'; }
property() { table "$1" Property | awk -F'\t' -v name="$2" '$1 == name { print $2 }'; }
# Every file the package installs, as its path below the installation folder (bin/x.exe).
package_files() {
    local package=$1
    table "$package" Directory >"$work/directories"
    table "$package" Component >"$work/components"
    table "$package" File | awk -F'\t' -v dirs="$work/directories" -v comps="$work/components" '
        BEGIN {
            while ((getline line < dirs) > 0) { split(line, d, "\t"); parent[d[1]] = d[2]; name[d[1]] = d[3] }
            while ((getline line < comps) > 0) { split(line, c, "\t"); folder[c[1]] = c[3] }
        }
        {
            path = $3
            for (id = folder[$2]; id != "INSTALLDIR"; id = parent[id]) {
                if (id == "") { print "outside the installation folder: " $3 > "/dev/stderr"; exit 1 }
                path = name[id] "/" path
            }
            print path
        }' | sort
}
# An installed tree (the build's install rules, stripped as CPack does), for packages built here.
stage() {
    rm -rf "$1"
    cmake --install "$build" --prefix "$1" --strip >/dev/null
}
build_msi() { # <tree> <version> <output>
    cmake -DTARNWICK_MSI_STAGE="$1" -DTARNWICK_MSI_VERSION="$2" -DTARNWICK_MSI_OUTPUT="$3" \
          -P "$build/packaging/windows/MsiBuild.cmake" >/dev/null
}
# A version below this one, as Windows Installer compares them (the first three parts).
older_version() {
    local major minor patch
    IFS=. read -r major minor patch _ <<<"$version"
    if [ "$patch" -gt 0 ]; then echo "$major.$minor.$((patch - 1))"
    elif [ "$minor" -gt 0 ]; then echo "$major.$((minor - 1)).0"
    elif [ "$major" -gt 1 ]; then echo "$((major - 1)).0.0"
    else fail "no version below $version to build"
    fi
}

# --- Wine ------------------------------------------------------------------------------------
boot_prefix() {
    export WINEPREFIX="$work/prefix" WINEARCH=win64 WINEDEBUG=-all
    own_prefix=$WINEPREFIX
    # No menu entries or file associations on the machine running the test.
    export WINEDLLOVERRIDES="mscoree,mshtml=,winedbg.exe=d,winemenubuilder.exe=d"
    unset DISPLAY WAYLAND_DISPLAY TZ
    mkdir -p "$WINEPREFIX"
    # Started away from the test's output: Wine's helpers would keep it open (tools/run-tests).
    wineserver -p </dev/null >/dev/null 2>&1
    wineboot -i </dev/null >/dev/null 2>&1
    program_folder=$WINEPREFIX/drive_c/Program\ Files/Brackenholt/Tarnwick
    local local_app_data
    local_app_data=$(run cmd /c echo %LOCALAPPDATA%)
    settings_folder=$(winepath -u "$local_app_data" 2>/dev/null)/Brackenholt/Tarnwick
}
run() { timeout 300 wine "$@" </dev/null 2>/dev/null | tr -d '\r'; }
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
msiexec() { # <action> <package> [properties...]; the exit code is msiexec's
    local action=$1 package=$2
    shift 2
    timeout 300 wine msiexec "$action" "$(windows_path "$package")" /qn \
        /l*v "$(windows_path "$work/msiexec.log")" "$@" </dev/null >/dev/null 2>&1
}
registry() { # what reg query finds; nothing for a missing key (reg says so on stdout)
    local out
    if out=$(timeout 300 wine reg query "$@" </dev/null 2>/dev/null); then
        printf '%s\n' "$out" | tr -d '\r'
    fi
}
uninstall_entries() { # the Add/Remove Programs entries named Tarnwick, as "<key> <version>"
    registry 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s | awk '
        /^HKEY_/ { key = $0 } $1 == "DisplayName" && $3 == "Tarnwick" { named[key] = 1 }
        $1 == "DisplayVersion" { shown[key] = $3 }
        END { for (key in named) print key, shown[key] }'
}
uninstall_value() { # <product code> <value name>
    registry "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$1" /v "$2" |
        awk -v name="$2" '$1 == name { $1 = ""; $2 = ""; sub(/^  */, ""); print }'
}
machine_path_entries() { # the machine's PATH, one entry a line
    registry 'HKLM\System\CurrentControlSet\Control\Session Manager\Environment' /v PATH |
        awk '$1 == "PATH" { $1 = ""; $2 = ""; sub(/^  */, ""); print }' | tr ';' '\n' | sed '/^$/d'
}
shortcuts() { # every Tarnwick.lnk in a Start menu (Wine puts even per-machine ones in the user's)
    find "$WINEPREFIX/drive_c" -path '*Start Menu/Programs/Tarnwick.lnk' 2>/dev/null || true
}

# The installed files are exactly the package's, each of its size.
check_installed() { # <package>
    package_files "$1" >"$work/expected"
    (cd "$program_folder" && find . -type f | sed 's:^\./::' | sort) >"$work/installed"
    diff -u "$work/expected" "$work/installed" >&2 ||
        fail "the installed files differ from the package's File table"
    table "$1" File | while IFS=$'\t' read -r _ _ name size _; do
        local found
        found=$(find "$program_folder" -type f -name "$name" -printf '%s\n' | head -n 1)
        [ "$found" = "$size" ] || fail "$name is $found bytes, the package says $size"
    done
}
check_removed() {
    [ ! -e "$program_folder" ] || fail "uninstalling left $(find "$program_folder" | head -n 5)"
    [ ! -e "$(dirname "$program_folder")" ] || fail "uninstalling left the Brackenholt folder"
    [ -z "$(uninstall_entries)" ] || fail "uninstalling left the Add/Remove Programs entry"
    [ -z "$(registry 'HKLM\Software\Brackenholt\Tarnwick')" ] || fail "uninstalling left the registry key"
    [ -z "$(shortcuts)" ] || fail "uninstalling left the shortcut $(shortcuts)"
    ! machine_path_entries | grep -qi 'Brackenholt' || fail "uninstalling left the PATH entry"
}
write_settings() { # what the uninstaller must leave alone (never read by the program here)
    mkdir -p "$settings_folder"
    printf '<?xml version="1.0"?>\r\n<tarnwick>\r\n</tarnwick>\r\n' >"$settings_folder/Tarnwick.config"
    printf 'an earlier error\r\n' >>"$settings_folder/Error.log"
    (cd "$settings_folder" && sha256sum Tarnwick.config Error.log) >"$work/settings.sha256"
}
check_settings_kept() {
    (cd "$settings_folder" && sha256sum --quiet -c "$work/settings.sha256") ||
        fail "the settings folder changed: $*"
}

case "$case" in
tables)
    [ "$(property "$msi" ProductVersion)" = "$version" ] || fail "ProductVersion is not $version"
    [ "$(property "$msi" UpgradeCode)" = "{6E1A7F0C-3B52-4C1D-9A8E-2F4B7D9C5E31}" ] ||
        fail "the UpgradeCode changed: older installations would no longer be found"
    [ "$(property "$msi" ALLUSERS)" = 1 ] || fail "not a per-machine package"
    for name in Manufacturer ARPPRODUCTICON ARPHELPLINK ARPURLINFOABOUT; do
        [ -n "$(property "$msi" "$name")" ] || fail "no $name for Add/Remove Programs"
    done
    property "$msi" SecureCustomProperties | tr ';' '\n' | grep -qx ADDTOPATH ||
        fail "ADDTOPATH is not a secure property"
    msiinfo suminfo "$msi" | grep -q '^Template: x64;' || fail "not a 64-bit package"
    # Upgrades: older versions are removed, a newer one stops the installation with a message.
    table "$msi" Upgrade | awk -F'\t' -v v="$version" '
        $2 == "" && $3 == v && $7 == "WIX_UPGRADE_DETECTED" { older = 1 }
        $2 == v && $3 == "" && $7 == "WIX_DOWNGRADE_DETECTED" && int($5 / 2) % 2 == 1 { newer = 1 }
        END { exit !(older && newer) }' || fail "the Upgrade table does not find older and newer versions"
    table "$msi" LaunchCondition | grep -q $'^NOT WIX_DOWNGRADE_DETECTED\tA newer version of Tarnwick' ||
        fail "no message refusing a downgrade"
    table "$msi" InstallExecuteSequence >"$work/sequence"
    for action in FindRelatedProducts RemoveExistingProducts WriteEnvironmentStrings RemoveEnvironmentStrings; do
        grep -q "^$action"$'\t' "$work/sequence" || fail "$action is not in the install sequence"
    done
    grep -q $'^AppSearch\tNOT ADDTOPATH\t' "$work/sequence" || fail "the remembered PATH choice overrides the command line"
    # The PATH entry: the folder of tarnwick-cli.exe, appended, removed with its component,
    # which ADDTOPATH=1 installs.
    cli_component=$(table "$msi" File | awk -F'\t' '$3 == "tarnwick-cli.exe" { print $2 }')
    cli_folder=$(table "$msi" Component | awk -F'\t' -v c="$cli_component" '$1 == c { print $3 }')
    [ "$(table "$msi" Environment)" = "$(printf 'PathEntry\t=-*PATH\t[~];[%s]\tPathEntry' "$cli_folder")" ] ||
        fail "the PATH entry is not the folder of tarnwick-cli.exe: $(table "$msi" Environment)"
    table "$msi" Component | grep -q $'^PathEntry\t.*\tADDTOPATH=1\t' || fail "the PATH entry is not conditional on ADDTOPATH=1"
    # The shortcut exists exactly when the package has the window program.
    if package_files "$msi" | grep -qx 'bin/tarnwick.exe'; then
        table "$msi" Shortcut | grep -q $'^StartMenuShortcut\tProgramMenuFolder\tTarnwick\t.*\t\\[#' ||
            fail "the window program has no Start menu shortcut to it"
    else
        [ -z "$(table "$msi" Shortcut)" ] || fail "a shortcut, but no window program"
    fi
    # Codes: a rebuild of this version keeps its ProductCode, another version gets a new one;
    # a component keeps its GUID across versions.
    stage "$work/stage"
    build_msi "$work/stage" "$version" "$work/same.msi"
    build_msi "$work/stage" "$(older_version)" "$work/older.msi"
    [ "$(property "$work/same.msi" ProductCode)" = "$(property "$msi" ProductCode)" ] ||
        fail "a rebuild of $version has another ProductCode"
    [ "$(property "$work/older.msi" ProductCode)" != "$(property "$msi" ProductCode)" ] ||
        fail "$(older_version) and $version share a ProductCode"
    # Windows Installer ignores a fourth part: such a package must not pass for another product.
    IFS=. read -r major minor patch tweak <<<"$version"
    fourth=$major.$minor.$patch.$((${tweak:-0} + 1))
    build_msi "$work/stage" "$fourth" "$work/fourth.msi"
    [ "$(property "$work/fourth.msi" ProductCode)" = "$(property "$msi" ProductCode)" ] ||
        fail "$fourth and $version, the same version to Windows Installer, have two ProductCodes"
    diff <(table "$msi" Component | cut -f1,2 | sort) <(table "$work/older.msi" Component | cut -f1,2 | sort) >&2 ||
        fail "component GUIDs differ between versions"
    # The zip holds the same files in one top folder.
    package_files "$msi" | sed "s:^:tarnwick-$version-x64/:" >"$work/msi-files"
    unzip -Z1 "$zip" | grep -v '/$' | sort >"$work/zip-files"
    diff -u "$work/msi-files" "$work/zip-files" >&2 || fail "the zip and the MSI hold different files"
    ;;
install)
    boot_prefix
    msiexec /i "$msi" || fail "msiexec /i failed ($?): $(tail -n 20 "$work/msiexec.log")"
    check_installed "$msi"
    for file in bin/tarnwick-cli.exe doc/help.html licenses/Tarnwick.txt licenses/RapidXML.txt; do
        [ -f "$program_folder/$file" ] || fail "no $file"
    done
    cmp -s "$program_folder/doc/help.html" "$source/ui/help.html" || fail "the installed guide is not ui/help.html"
    if [ -f "$program_folder/bin/tarnwick.exe" ]; then
        [ -n "$(shortcuts)" ] || fail "no Start menu shortcut"
    else
        [ -z "$(shortcuts)" ] || fail "a Start menu shortcut without a window program"
    fi
    product=$(property "$msi" ProductCode)
    [ "$(uninstall_entries)" = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$product $version" ] ||
        fail "Add/Remove Programs shows: $(uninstall_entries)"
    [ "$(uninstall_value "$product" Publisher)" = Brackenholt ] || fail "no publisher"
    [ "$(uninstall_value "$product" HelpLink)" = "$(property "$msi" ARPHELPLINK)" ] || fail "no help link"
    [ "$(uninstall_value "$product" URLInfoAbout)" = "$(property "$msi" ARPURLINFOABOUT)" ] || fail "no support link"
    # The entry's icon, published where Add/Remove Programs takes it from.
    cmp -s "$WINEPREFIX/drive_c/windows/Installer/$product/tarnwick.ico" "$build/windows-resources/tarnwick.ico" ||
        fail "Add/Remove Programs has not the program icon"
    ! machine_path_entries | grep -qi Brackenholt || fail "the PATH changed without ADDTOPATH=1"

    # The installed command line, against the stand-in.
    cli='C:\Program Files\Brackenholt\Tarnwick\bin\tarnwick-cli.exe'
    answer=$(run "$cli" --version)
    [ "$answer" = "tarnwick-cli $version" ] || fail "tarnwick-cli --version said: $answer"
    mkdir -p "$WINEPREFIX/drive_c/VirtualBox"
    cp "$build/tools/vboxmanage-standin/vboxmanage-standin.exe" "$WINEPREFIX/drive_c/VirtualBox/VBoxManage.exe"
    vbox='C:\VirtualBox\VBoxManage.exe'
    run "$vbox" standin reset >/dev/null
    run "$vbox" createvm --name "Build Box" --register >/dev/null
    timeout 300 wine "$cli" take --vm "Build Box" --count 3 --interval 1 --vbox-path 'C:\VirtualBox' \
        --prefix installed- </dev/null >"$work/series.out" 2>&1 || fail "the series failed: $(cat "$work/series.out")"
    taken=$(run "$vbox" standin snapshots "Build Box" | wc -l)
    [ "$taken" = 3 ] || fail "the series took $taken snapshots, not 3: $(cat "$work/series.out")"
    write_settings

    msiexec /x "$msi" || fail "msiexec /x failed ($?): $(tail -n 20 "$work/msiexec.log")"
    check_removed
    check_settings_kept "by uninstalling"
    ;;
window)
    # A window program beside the command line (a stand-in for it until the build has one).
    stage "$work/stage"
    [ -f "$work/stage/bin/tarnwick.exe" ] || cp "$work/stage/bin/tarnwick-cli.exe" "$work/stage/bin/tarnwick.exe"
    build_msi "$work/stage" "$version" "$work/window.msi"
    boot_prefix
    msiexec /i "$work/window.msi" ADDTOPATH=1 || fail "msiexec /i ADDTOPATH=1 failed ($?)"
    check_installed "$work/window.msi"
    link=$(shortcuts)
    [ "$(printf '%s\n' "$link" | sed '/^$/d' | wc -l)" = 1 ] || fail "not one Start menu shortcut: $link"
    grep -aq 'tarnwick\.exe' "$link" || fail "the shortcut does not point at tarnwick.exe"
    [ "$(machine_path_entries | grep -ci 'Brackenholt\\Tarnwick\\bin')" = 1 ] ||
        fail "the PATH holds the program folder not once: $(machine_path_entries)"
    answer=$(run cmd /c tarnwick-cli --version)
    [ "$answer" = "tarnwick-cli $version" ] || fail "a new cmd does not find tarnwick-cli by name: $answer"
    msiexec /x "$work/window.msi" || fail "msiexec /x failed ($?)"
    check_removed
    answer=$(run cmd /c tarnwick-cli --version)
    [ "$answer" != "tarnwick-cli $version" ] || fail "tarnwick-cli is still found by name"
    ;;
upgrade)
    # Two older packages built here: the first with ADDTOPATH=1, the second (its guide changed, a
    # file of its own) upgrading it without the property, then this one with ADDTOPATH=0.
    oldest=0.0.1 older=$(older_version)
    [ "$older" != "$oldest" ] || fail "no version between $oldest and $version"
    stage "$work/stage"
    build_msi "$work/stage" "$oldest" "$work/oldest.msi"
    printf '<!-- %s -->\n' "$older" >>"$work/stage/doc/help.html"
    echo "only in $older" >"$work/stage/bin/dropped.txt"
    build_msi "$work/stage" "$older" "$work/older.msi"
    boot_prefix
    path_entries() { machine_path_entries | grep -ci 'Brackenholt\\Tarnwick\\bin' || true; }
    msiexec /i "$work/oldest.msi" ADDTOPATH=1 || fail "installing $oldest failed ($?)"
    msiexec /i "$work/older.msi" || fail "upgrading to $older failed ($?)"
    [ -f "$program_folder/bin/dropped.txt" ] || fail "$older did not install its own files"
    [ "$(path_entries)" = 1 ] || fail "the upgrade to $older did not keep the PATH choice: $(machine_path_entries)"
    write_settings

    msiexec /i "$msi" ADDTOPATH=0 || fail "upgrading to $version failed ($?): $(tail -n 20 "$work/msiexec.log")"
    entries=$(uninstall_entries)
    [ "$(printf '%s\n' "$entries" | wc -l)" = 1 ] && [ "${entries##* }" = "$version" ] ||
        fail "Add/Remove Programs after the upgrade: $entries"
    check_installed "$msi"
    cmp -s "$program_folder/doc/help.html" "$source/ui/help.html" || fail "the upgrade kept the older guide"
    [ "$(path_entries)" = 0 ] || fail "ADDTOPATH=0 in the upgrade kept the PATH entry: $(machine_path_entries)"
    check_settings_kept "by the upgrade"

    # ERROR_INSTALL_FAILURE (1603), of which a Unix parent sees the low byte. Wine logs neither
    # the launch condition's message (the tables case checks its text) nor its failure; what it
    # logs is that the newer installation was found.
    status=0
    msiexec /i "$work/older.msi" || status=$?
    [ "$status" = $((1603 % 256)) ] || fail "installing $older over $version gave $status, not 1603"
    grep -aq "WIX_DOWNGRADE_DETECTED = $(property "$msi" ProductCode)" "$work/msiexec.log" ||
        fail "the refusal was not for the newer installation: $(grep -a DOWNGRADE "$work/msiexec.log")"
    [ "$(uninstall_entries)" = "$entries" ] || fail "the refused downgrade changed Add/Remove Programs"
    cmp -s "$program_folder/doc/help.html" "$source/ui/help.html" || fail "the refused downgrade changed files"

    msiexec /x "$msi" || fail "msiexec /x failed ($?)"
    check_removed
    check_settings_kept "by uninstalling"
    ;;
*)
    fail "unknown case (tables, install, window, upgrade)"
    ;;
esac
echo "check-msi $case: passed"
