#pragma once

#include <optional>
#include <string>
#include <string_view>

// this://app/ answered from the documents compiled into the executable as resources (see
// ResourceBundle.cmake): nothing on disk or network is ever served.
namespace Tarnwick::Engine::Backend {

struct AppResource {
    std::string_view content; // inside the executable's image, valid for the process
    std::string contentType;
};

// The item at a bundle path (e.g. "/app/main.html", as ResourcePathFor gives it), or nothing
// (a 404). Names are matched exactly.
std::optional<AppResource> FindAppResource(const std::string& bundlePath);

} // namespace Tarnwick::Engine::Backend
