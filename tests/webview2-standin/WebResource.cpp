/*
 * Implements the WebView2 request, response and event-argument objects the app handles during
 * WebResourceRequested. It also turns a response the app supplied into the parameter text of a
 * DevTools Fetch.fulfillRequest call. WebResourceRequestedArgs owns its request and holds at most
 * one response, and put_Response accepts only a WebResourceResponse. FulfilParams then reads that
 * response's stream from the start, base64-encodes the body and converts the CRLF header block
 * into name/value entries. The getters hand out interfaces with a reference added, and a null
 * out-pointer gives E_POINTER.
 */
#include "WebResource.h"

#include "ComText.h"
#include "engine/webview2/Json.h"
#include "engine/webview2/Text.h"

#include <vector>

namespace Tarnwick::WebView2Standin {
namespace {

using Engine::Backend::JsonQuote;
using Engine::Backend::WideToUtf8;

unsigned Byte(char c) {
    return static_cast<unsigned char>(c);
}

// Base64 with '=' padding. Each full 3-byte group becomes four digits. A leftover single byte
// gives two digits and "==", and two leftover bytes give three digits and "=". Example: "ab" is
// 0x616200, giving "YWI=".
std::string Base64(const std::string& bytes) {
    static constexpr char digits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned value =
            (Byte(bytes[i]) << 16) | (Byte(bytes[i + 1]) << 8) | Byte(bytes[i + 2]);
        out += digits[(value >> 18) & 63];
        out += digits[(value >> 12) & 63];
        out += digits[(value >> 6) & 63];
        out += digits[value & 63];
    }
    if (i < bytes.size()) {
        unsigned value = Byte(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            value |= Byte(bytes[i + 1]) << 8;
        out += digits[(value >> 18) & 63];
        out += digits[(value >> 12) & 63];
        out += i + 1 < bytes.size() ? digits[(value >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// The whole stream from its start, as WebView2 reads a response's content.
std::optional<std::string> ReadAll(IStream* stream) {
    // A null stream stands for an empty body, not a failure.
    std::string bytes;
    if (!stream)
        return bytes;
    LARGE_INTEGER start{};
    // Rewinds first, so a stream the app already read from or wrote into is still sent whole. A
    // stream that cannot seek fails the whole read.
    if (FAILED(stream->Seek(start, STREAM_SEEK_SET, nullptr)))
        return std::nullopt;
    char buffer[16384];
    for (;;) {
        ULONG read = 0;
        const HRESULT result = stream->Read(buffer, sizeof buffer, &read);
        if (FAILED(result))
            return std::nullopt;
        bytes.append(buffer, read);
        // Stops on a zero-byte read or on S_FALSE, which IStream::Read returns when fewer bytes
        // than asked were available. The bytes from that last read are already appended.
        if (read == 0 || result == S_FALSE)
            return bytes;
    }
}

// "Content-Type: text/html\r\nX: y" as CDP's header entries.
std::string HeaderEntries(const std::wstring& headers) {
    const std::string text = WideToUtf8(headers);
    std::string entries = "[";
    std::size_t start = 0;
    // Splits on '\n' and drops one trailing '\r', so both CRLF and bare LF blocks work. Lines
    // without a colon are skipped. The name is kept as written, and only leading spaces are
    // stripped from the value. Example: "X: y" gives {"name":"X","value":"y"}.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::string value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            // Adds a comma before every entry but the first, since entries holds only "[" until
            // then.
            if (entries.size() > 1)
                entries += ',';
            entries += "{\"name\":" + JsonQuote(line.substr(0, colon)) +
                       ",\"value\":" + JsonQuote(value) + "}";
        }
        start = end + 1;
    }
    return entries + "]";
}

} // namespace

WebResourceResponse::WebResourceResponse(ComPtr<IStream> body, int statusCode, std::wstring phrase,
                                         std::wstring headerText)
    : content(std::move(body)), status(statusCode), reason(std::move(phrase)),
      headers(std::move(headerText)) {}
bool WebResourceResponse::Offers(REFIID iid) const {
    return IsEqualIID(iid, IID_ICoreWebView2WebResourceResponse);
}
// Hands out the stream with an added reference, or null when there is none.
HRESULT WebResourceResponse::get_Content(IStream** value) {
    if (!value)
        return E_POINTER;
    *value = content.Get();
    if (*value)
        (*value)->AddRef();
    return S_OK;
}
HRESULT WebResourceResponse::put_Content(IStream* value) {
    content = ComPtr<IStream>::Retain(value);
    return S_OK;
}
HRESULT WebResourceResponse::get_StatusCode(int* value) {
    if (!value)
        return E_POINTER;
    *value = status;
    return S_OK;
}
HRESULT WebResourceResponse::put_StatusCode(int value) {
    status = value;
    return S_OK;
}
HRESULT WebResourceResponse::get_ReasonPhrase(LPWSTR* value) {
    return CopyOut(reason, value);
}
HRESULT WebResourceResponse::put_ReasonPhrase(LPCWSTR value) {
    // A null phrase clears it, so FulfilParams then leaves responsePhrase out.
    reason = value ? value : L"";
    return S_OK;
}

// Yields JSON members without the enclosing braces, so the caller can add the request id. The
// stream is read when this is called, so content replaced through put_Content after the app set
// the response is what gets sent.
std::optional<std::string> WebResourceResponse::FulfilParams() const {
    const std::optional<std::string> body = ReadAll(content.Get());
    if (!body)
        return std::nullopt;
    std::string params = "\"responseCode\":" + std::to_string(status) +
                         ",\"responseHeaders\":" + HeaderEntries(headers) +
                         ",\"body\":" + JsonQuote(Base64(*body));
    if (!reason.empty())
        params += ",\"responsePhrase\":" + JsonQuote(WideToUtf8(reason));
    return params;
}

WebResourceRequest::WebResourceRequest(std::wstring target, std::wstring verb)
    : uri(std::move(target)), method(std::move(verb)) {}
bool WebResourceRequest::Offers(REFIID iid) const {
    return IsEqualIID(iid, IID_ICoreWebView2WebResourceRequest);
}
HRESULT WebResourceRequest::get_Uri(LPWSTR* value) {
    return CopyOut(uri, value);
}
HRESULT WebResourceRequest::get_Method(LPWSTR* value) {
    return CopyOut(method, value);
}

// The request object is made once here, and every get_Request call hands out that same object.
WebResourceRequestedArgs::WebResourceRequestedArgs(std::wstring uri, std::wstring method,
                                                   COREWEBVIEW2_WEB_RESOURCE_CONTEXT kind)
    : request(ComPtr<WebResourceRequest>::Adopt(
          MakeComObject<WebResourceRequest>(std::move(uri), std::move(method)))),
      context(kind) {}
bool WebResourceRequestedArgs::Offers(REFIID iid) const {
    return IsEqualIID(iid, IID_ICoreWebView2WebResourceRequestedEventArgs);
}
HRESULT WebResourceRequestedArgs::get_Request(ICoreWebView2WebResourceRequest** value) {
    if (!value)
        return E_POINTER;
    // The reference is added before handing out, since the caller releases what it receives.
    request->AddRef();
    *value = request.Get();
    return S_OK;
}
HRESULT WebResourceRequestedArgs::get_Response(ICoreWebView2WebResourceResponse** value) {
    if (!value)
        return E_POINTER;
    *value = response.Get();
    if (*value)
        (*value)->AddRef();
    return S_OK;
}
HRESULT WebResourceRequestedArgs::put_Response(ICoreWebView2WebResourceResponse* value) {
    // The stand-in reads the environment's own responses directly; nothing else can be served.
    auto* own = dynamic_cast<WebResourceResponse*>(value);
    // Null clears the response. Any other implementation is refused with E_INVALIDARG and leaves
    // the current response in place.
    if (value && !own)
        return E_INVALIDARG;
    response = ComPtr<WebResourceResponse>::Retain(own);
    return S_OK;
}
HRESULT WebResourceRequestedArgs::get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* value) {
    if (!value)
        return E_POINTER;
    *value = context;
    return S_OK;
}

} // namespace Tarnwick::WebView2Standin
