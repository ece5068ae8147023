#include "engine/webview2/ResourceLookup.h"

#include "common/TempFolder.h"
#include "engine/AppResourcePath.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace Tarnwick::Testing {
namespace {

using Engine::Backend::ContentTypeFor;
using Engine::Backend::FindAppResource;
using Engine::Backend::ResourcePathFor;

// What this://app/<uri> answers: the item, or nothing (404).
std::optional<Engine::Backend::AppResource> Serve(const std::string& uri) {
    const auto path = ResourcePathFor(uri, "/app/");
    return path ? FindAppResource(*path) : std::nullopt;
}

TEST(AppResources, EveryItemOfTheUiFolderIsServedWithItsContentType) {
    const std::filesystem::path folder = TARNWICK_UI_FOLDER;
    int items = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file() || entry.path().filename() == "README.md")
            continue;
        std::string name = entry.path().lexically_relative(folder).generic_string();
        const bool isTemplate = entry.path().extension() == ".in";
        if (isTemplate)
            name.resize(name.size() - 3); // served configured, under its own name
        const auto found = Serve("this://app/" + name);
        ASSERT_TRUE(found) << name;
        EXPECT_EQ(found->contentType, ContentTypeFor(name)) << name;
        if (!isTemplate) {
            EXPECT_EQ(std::string(found->content), ReadFileBytes(entry.path().string())) << name;
        }
        ++items;
    }
    EXPECT_GT(items, 0);
}

TEST(AppResources, TheDocumentsHaveTheTypesABrowserNeeds) {
    struct Case {
        const char* uri;
        const char* type;
    };
    for (const Case c :
         {Case{"this://app/main.html", "text/html"}, Case{"this://app/main.css", "text/css"},
          Case{"this://app/main.js", "text/javascript"},
          Case{"this://app/icons/tarnwick.svg", "image/svg+xml"},
          Case{"this://app/main.html?panel=settings#top", "text/html"}}) {
        const auto found = Serve(c.uri);
        ASSERT_TRUE(found) << c.uri;
        EXPECT_EQ(found->contentType, c.type) << c.uri;
    }
}

TEST(AppResources, NothingElseIsServed) {
    for (const char* uri : {
             "this://app/missing.html",  // not in the bundle: 404
             "this://app/README.md",     // left out of the bundle
             "this://app/product.js.in", // served only as configured
             "this://app/../main.html",  // dot segments
             "this://app/icons/../main.html",
             "this://app/%2e%2e/main.html",
             "this://app/..\\main.html",      // backslashes
             "this://app/C:/Windows/win.ini", // absolute paths
             "this://app/C:\\Windows\\win.ini",
             "this://app//etc/passwd",
             "this://app/%00main.html",    // an escaped NUL
             "this://app/main.html%",      // a broken escape
             "this://other/main.html",     // another host
             "file:///C:/Windows/win.ini", // another scheme
             "https://example.org/main.html",
         })
        EXPECT_FALSE(Serve(uri)) << uri;
    // A bundle path that did not come through ResourcePathFor is not found either.
    EXPECT_FALSE(FindAppResource("main.html"));
    EXPECT_FALSE(FindAppResource("/APP/MAIN.HTML"));
}

} // namespace
} // namespace Tarnwick::Testing
