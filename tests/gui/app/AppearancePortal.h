#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace Tarnwick::Testing {

// A desktop of the test's own: a private session bus (dbus-daemon) on which a stand-in for the
// XDG desktop portal publishes the freedesktop appearance setting `color-scheme` (0 no preference,
// 1 dark, 2 light) through the portal's Settings interface, as desktops do. The constructor points
// this process's DBUS_SESSION_BUS_ADDRESS at the bus; the bus and the portal end with the object.
class AppearancePortal {
public:
    explicit AppearancePortal(std::uint32_t colourScheme);
    ~AppearancePortal();
    AppearancePortal(const AppearancePortal&) = delete;
    AppearancePortal& operator=(const AppearancePortal&) = delete;

    // The desktop changes its preference: the portal answers the new value and says so.
    void Change(std::uint32_t colourScheme);

private:
    struct Served;
    std::unique_ptr<Served> served;
};

} // namespace Tarnwick::Testing
