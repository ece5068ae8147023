#pragma once

#include <string>

namespace Tarnwick::WebView2Standin {

// The name of the CDP binding (Runtime.addBinding) through which every document reports to the
// stand-in; the shim takes it out of the page's reach.
constexpr char ShimBindingName[] = "__tarnwickWebView2Standin";
// What the stand-in calls, through Runtime.evaluate, to hand a document a web message.
constexpr char ShimDeliverName[] = "__tarnwickWebView2StandinDeliver";

// The script that runs first in every document: WebView2's window.chrome.webview, and the
// Windows' navigator, and the reports of what WebView2 sees in a document and Chromium alone does
// not tell: window.close(), window.open() and target=_blank links, the document's title, browser
// keys the page left alone, and the focus leaving the document by Tab or Shift+Tab. `userAgent` is
// the one navigator.userAgent reports.
std::string PageShimSource(const std::string& userAgent);

} // namespace Tarnwick::WebView2Standin
