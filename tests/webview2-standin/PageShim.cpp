/*
 * Builds the script that is injected into every document, with the user agent filled in where the
 * template reads @USER_AGENT@. The script takes the reporting binding once and deletes it from the
 * global object, so page code cannot call it. It sends each report as a JSON string whose kind is
 * message, title, close, open, key or focus-left. It also defines a non-enumerable deliver
 * function, which the host calls with a JSON string to raise a 'message' event on
 * window.chrome.webview. The script does nothing in child frames or when the binding is missing.
 */
#include "PageShim.h"

#include "engine/webview2/Json.h"

namespace Tarnwick::WebView2Standin {

using Engine::Backend::JsonQuote;

// Builds a new string on each call from the fixed template, so scripts for different user agents
// share nothing.
std::string PageShimSource(const std::string& userAgent) {
    // Browser keys and Tab are judged in a setTimeout after keydown, so the page's own handlers
    // have already run and may have called preventDefault. For Tab, document order is compared
    // before and after the move. For example, Tab from the last link wraps to the first link,
    // which precedes it, so the focus counts as having left. The new element is then blurred and
    // focus-left is sent. Navigator getters are defined on the prototype and stay configurable, so
    // a later definition can replace them.
    std::string source = R"js((() => {
  const report = globalThis.__tarnwickWebView2Standin;
  if (typeof report !== 'function' || window !== window.top) return;
  delete globalThis.__tarnwickWebView2Standin;
  const send = (message) => report(JSON.stringify(message));

  // What WebView2 tells pages on 64-bit Windows, whatever another DevTools session (a test's
  // driver) leaves Chromium's own emulation at.
  const userAgent = @USER_AGENT@;
  const agentData = navigator.userAgentData;
  const windowsData = agentData && Object.freeze({
    brands: agentData.brands, mobile: false, platform: 'Windows',
    getHighEntropyValues: async (hints) => ({ ...(await agentData.getHighEntropyValues(hints)), platform: 'Windows' }),
    toJSON: () => ({ brands: agentData.brands, mobile: false, platform: 'Windows' }),
  });
  for (const [name, value] of [['platform', 'Win32'], ['userAgent', userAgent],
    ['appVersion', userAgent.replace(/^Mozilla\//, '')], ['userAgentData', windowsData]])
    Object.defineProperty(Navigator.prototype, name, { get: () => value, configurable: true });

  // window.chrome.webview: postMessage carries JSON; 'message' events bring what the host posts.
  const messages = new EventTarget();
  const webview = {
    postMessage(data) {
      const json = JSON.stringify(data);
      if (json === undefined) throw new TypeError('postMessage: the value cannot be sent as JSON');
      send({ kind: 'message', json });
    },
    addEventListener: (...args) => messages.addEventListener(...args),
    removeEventListener: (...args) => messages.removeEventListener(...args),
  };
  if (!window.chrome) Object.defineProperty(window, 'chrome', { value: {}, configurable: true });
  Object.defineProperty(window.chrome, 'webview', { value: webview, enumerable: true });
  Object.defineProperty(window, '__tarnwickWebView2StandinDeliver', {
    value: (json) => messages.dispatchEvent(new MessageEvent('message', { data: JSON.parse(json) })),
  });

  // The document's title as it changes (WebView2's DocumentTitleChanged).
  let title = null;
  const reportTitle = () => {
    if (document.title === title) return;
    title = document.title;
    send({ kind: 'title', title });
  };
  new MutationObserver(reportTitle).observe(document, { subtree: true, childList: true, characterData: true });
  document.addEventListener('DOMContentLoaded', reportTitle);

  window.close = () => send({ kind: 'close' });
  window.open = (url) => {
    send({ kind: 'open', url: new URL(String(url ?? ''), location.href).href });
    return null;
  };
  document.addEventListener('click', (event) => {
    const link = event.target instanceof Element && event.target.closest('a[target="_blank"]');
    if (!link || event.defaultPrevented) return;
    event.preventDefault();
    send({ kind: 'open', url: link.href });
  });

  // Browser keys act only when the page did not take them: decided once its handlers have run.
  const browserKey = (event) => {
    const ctrl = event.ctrlKey && !event.altKey;
    if (event.key === 'F5' || (ctrl && (event.key === 'r' || event.key === 'R'))) return 'reload';
    if ((event.altKey && event.key === 'ArrowLeft') || event.key === 'BrowserBack') return 'back';
    if ((event.altKey && event.key === 'ArrowRight') || event.key === 'BrowserForward') return 'forward';
    return null;
  };
  const before = (a, b) => !!(a.compareDocumentPosition(b) & Node.DOCUMENT_POSITION_PRECEDING);
  window.addEventListener('keydown', (event) => {
    const action = browserKey(event);
    if (action) {
      setTimeout(() => { if (!event.defaultPrevented) send({ kind: 'key', action }); });
      return;
    }
    if (event.key !== 'Tab' || event.ctrlKey || event.altKey || event.metaKey) return;
    const from = document.activeElement;
    if (!from || from === document.body || from === document.documentElement) return;
    const backwards = event.shiftKey;
    setTimeout(() => {
      if (event.defaultPrevented) return;
      const to = document.activeElement;
      // Chromium wraps round or drops the focus at the document's ends; WebView2 hands the
      // focus to the app instead (MoveFocusRequested), so the focus leaves the document.
      const left = !to || to === document.body || to === document.documentElement ||
        (backwards ? before(to, from) : before(from, to));
      if (!left) return;
      if (to && to !== document.body) to.blur();
      send({ kind: 'focus-left', backwards });
    });
  });
})();
)js";
    // The template contains this placeholder exactly once, and only the first match is replaced.
    const std::string placeholder = "@USER_AGENT@";
    // The user agent goes in as JsonQuote's quoted form, because the script reads it as a string
    // literal in that place.
    source.replace(source.find(placeholder), placeholder.size(), JsonQuote(userAgent));
    return source;
}

} // namespace Tarnwick::WebView2Standin
