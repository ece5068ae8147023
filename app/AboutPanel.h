#pragma once

namespace Tarnwick::App {

// Fills the About panel's version, release-date and rights lines. Reports under ID 24.
bool PopulateAboutWindow();

} // namespace Tarnwick::App
