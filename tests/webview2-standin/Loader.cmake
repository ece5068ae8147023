# The stand-in WebView2Loader.dll: WebView2's objects over the transport, for tarnwick.exe's
# end-to-end tests. Built only where tarnwick.exe is (the WebView2 SDK restored); never installed.
if(NOT TARGET tarnwick-webview2-sdk)
    return()
endif()

# Classes answering E_NOTIMPL for every method of the interfaces the stand-in implements in
# part, generated from the SDK's own header.
set(standinInterfaces
    ICoreWebView2 ICoreWebView2Controller2 ICoreWebView2Environment ICoreWebView2Settings3
    ICoreWebView2NavigationStartingEventArgs3 ICoreWebView2NavigationCompletedEventArgs
    ICoreWebView2NewWindowRequestedEventArgs ICoreWebView2WebMessageReceivedEventArgs
    ICoreWebView2ProcessFailedEventArgs ICoreWebView2MoveFocusRequestedEventArgs
    ICoreWebView2WebResourceRequestedEventArgs ICoreWebView2WebResourceRequest
    ICoreWebView2WebResourceResponse)
find_program(TARNWICK_BUILD_PYTHON NAMES python3 REQUIRED)
add_custom_command(
    OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/generated/Unimplemented.h
    COMMAND ${TARNWICK_BUILD_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/generate_unimplemented.py
            ${TARNWICK_WEBVIEW2_INCLUDE_DIR}/WebView2.h
            ${CMAKE_CURRENT_BINARY_DIR}/generated/Unimplemented.h ${standinInterfaces}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/generate_unimplemented.py
            ${TARNWICK_WEBVIEW2_INCLUDE_DIR}/WebView2.h
    COMMENT "Generating the WebView2 stand-in's unimplemented interfaces")
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/generated)

add_library(webview2-standin-loader SHARED
    ${CMAKE_CURRENT_BINARY_DIR}/generated/Unimplemented.h
    Breach.cpp
    BrowserVersion.cpp
    Controller.cpp
    Delivery.cpp
    Environment.cpp
    EventArgs.cpp
    Exports.cpp
    PageSession.cpp
    PageShim.cpp
    Runtime.cpp
    Settings.cpp
    UriMapping.cpp
    WebResource.cpp
    WebView.cpp
    ${PROJECT_SOURCE_DIR}/engine/webview2/Text.cpp
)
set_target_properties(webview2-standin-loader PROPERTIES OUTPUT_NAME WebView2Loader PREFIX "")
target_include_directories(webview2-standin-loader PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated)
target_compile_definitions(webview2-standin-loader PRIVATE WIN32_LEAN_AND_MEAN)
# Self-contained, as the real loader is: nothing of MinGW's runtime beside it.
target_link_options(webview2-standin-loader PRIVATE -static)
target_link_libraries(webview2-standin-loader PRIVATE
    webview2-standin-transport tarnwick-webview2-sdk tarnwick-warnings)

# WebView2's contract against the stand-in itself, over a real Chromium (one per run).
add_executable(webview2-standin-contract-test
    ContractHarness.cpp
    StandinContractTest_win32.cpp
    ${PROJECT_SOURCE_DIR}/engine/webview2/EnvironmentOptions.cpp
    ${PROJECT_SOURCE_DIR}/engine/webview2/Text.cpp
)
target_compile_definitions(webview2-standin-contract-test PRIVATE WIN32_LEAN_AND_MEAN)
target_link_libraries(webview2-standin-contract-test PRIVATE
    webview2-standin-transport tarnwick-webview2-sdk tarnwick-test-support tarnwick-warnings)
add_dependencies(webview2-standin-contract-test webview2-standin-loader)
# The test that ends the browser gets a Chromium of its own.
add_test(NAME webview2-standin-contract
    COMMAND ${standinSession} ${CMAKE_CROSSCOMPILING_EMULATOR}
            $<TARGET_FILE:webview2-standin-contract-test> --gtest_filter=-StandinBrowserEnd.*)
add_test(NAME webview2-standin-contract-browser-end
    COMMAND ${standinSession} ${CMAKE_CROSSCOMPILING_EMULATOR}
            $<TARGET_FILE:webview2-standin-contract-test> --gtest_filter=StandinBrowserEnd.*)
set_tests_properties(webview2-standin-contract webview2-standin-contract-browser-end
    PROPERTIES LABELS webview2-standin TIMEOUT 300)
