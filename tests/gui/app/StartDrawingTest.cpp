#include "AppSession.h"

#include <gtest/gtest.h>

namespace Tarnwick::Testing {
namespace {

// Records, for every animation frame until the form is ready, whether the form and the window
// bar would be drawn in it.
constexpr const char* FrameWatcher = R"(
window.startFrames = [];
const drawn = (id) => document.getElementById(id)?.offsetHeight > 0;
const look = () => {
  const busy = !document.body || document.body.hasAttribute('aria-busy');
  startFrames.push({ busy, form: drawn('main'), bar: drawn('window_bar'),
    folder: document.querySelector('#vbox_path > input')?.value });
  if (busy)
    requestAnimationFrame(look);
};
requestAnimationFrame(look);
return true;
)";

int Count(const std::string& test) {
    return Eval("return startFrames.filter((frame) => " + test + ").length;").ToInt();
}

TEST(MainDocumentStart, NoFrameDrawsTheFormBeforeItIsFilledAndChecked) {
    bool watched = false;
    int busyFrames = 0, formDrawnWhileBusy = 0, barDrawnWhileBusy = 0, filledFormDrawn = 0;
    RunApp(
        "main.html",
        [&] {
            watched = WaitFor("startFrames.some((frame) => !frame.busy)");
            if (watched) {
                busyFrames = Count("frame.busy");
                formDrawnWhileBusy = Count("frame.busy && frame.form");
                barDrawnWhileBusy = Count("frame.busy && frame.bar");
                filledFormDrawn = Count("!frame.busy && frame.form && frame.folder === '/usr/bin'");
            }
            CloseMainWindow();
        },
        false, ApplicationDocuments, FrameWatcher);
    ASSERT_TRUE(watched) << "no frame was watched once the form was ready";
    if (busyFrames == 0)
        GTEST_SKIP() << "the form was ready before the first frame";
    EXPECT_EQ(formDrawnWhileBusy, 0);
    // The window bar, with its close button, is there from the first frame.
    EXPECT_EQ(barDrawnWhileBusy, busyFrames);
    EXPECT_EQ(filledFormDrawn, 1);
}

} // namespace
} // namespace Tarnwick::Testing
