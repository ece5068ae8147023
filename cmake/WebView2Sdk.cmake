# tarnwick_restore_webview2_sdk()
#
# Restores the Microsoft.Web.WebView2 NuGet package (pinned below) with the machine's `dotnet`
# client into <build>/nuget and sets, in the caller's scope:
#   TARNWICK_WEBVIEW2_INCLUDE_DIR   WebView2.h
#   TARNWICK_WEBVIEW2_LOADER_DLL    the x64 WebView2Loader.dll shipped beside tarnwick.exe
# Without `dotnet`, or when the restore fails, both stay empty and the reason is printed; the
# caller then builds without the window. Nothing of the SDK lives in the repository.
set(TARNWICK_WEBVIEW2_VERSION 1.0.4314.35 CACHE STRING "The Microsoft.Web.WebView2 package version")

function(tarnwick_restore_webview2_sdk)
    set(TARNWICK_WEBVIEW2_INCLUDE_DIR "" PARENT_SCOPE)
    set(TARNWICK_WEBVIEW2_LOADER_DLL "" PARENT_SCOPE)
    find_program(TARNWICK_DOTNET dotnet)
    if(NOT TARNWICK_DOTNET)
        message(WARNING "No `dotnet` client: the WebView2 SDK cannot be restored, so tarnwick.exe "
                        "(the window) is not built; tarnwick-cli.exe and the core are.")
        return()
    endif()
    set(packages "${CMAKE_BINARY_DIR}/nuget")
    set(package "${packages}/microsoft.web.webview2/${TARNWICK_WEBVIEW2_VERSION}")
    if(NOT EXISTS "${package}/build/native/include/WebView2.h")
        # The project's own obj/ goes to the build folder too; the source tree stays clean.
        set(project "${CMAKE_BINARY_DIR}/webview2-sdk/WebView2Sdk.csproj")
        configure_file("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/windows/WebView2Sdk.csproj" "${project}"
                       COPYONLY)
        execute_process(
            COMMAND "${CMAKE_COMMAND}" -E env DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1
                    DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1
                    "${TARNWICK_DOTNET}" restore "${project}" --packages "${packages}"
                    "-p:TarnwickWebView2Version=${TARNWICK_WEBVIEW2_VERSION}" --nologo
            RESULT_VARIABLE result
            OUTPUT_VARIABLE output
            ERROR_VARIABLE output)
        if(NOT result EQUAL 0 OR NOT EXISTS "${package}/build/native/include/WebView2.h")
            message(WARNING "`dotnet restore` of Microsoft.Web.WebView2 ${TARNWICK_WEBVIEW2_VERSION} "
                            "failed, so tarnwick.exe is not built:\n${output}")
            return()
        endif()
    endif()
    message(STATUS "WebView2 SDK: Microsoft.Web.WebView2 ${TARNWICK_WEBVIEW2_VERSION}")
    set(TARNWICK_WEBVIEW2_INCLUDE_DIR "${package}/build/native/include" PARENT_SCOPE)
    set(TARNWICK_WEBVIEW2_LOADER_DLL "${package}/build/native/x64/WebView2Loader.dll" PARENT_SCOPE)
endfunction()
