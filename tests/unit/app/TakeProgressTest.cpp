// A take's percentages on their way to the UI thread: the reading thread never waits for the UI,
// a slow UI gets the newest percentage only, and nothing comes after Stop.

#include "app/TakeProgress.h"

#include "UiThreadQueue.h"

#include <chrono>
#include <future>
#include <gtest/gtest.h>

using namespace Tarnwick;
using namespace Tarnwick::Testing;
using namespace std::chrono_literals;

namespace {

std::vector<int> Delivered(const RecordingCallback& show) {
    std::vector<int> percents;
    for (const auto& call : show.Calls()) {
        EXPECT_TRUE(call.onUiThread);
        percents.push_back(call.arguments.at(0).ToInt());
    }
    return percents;
}

TEST(TakeProgressTest, AUiThatDoesNotAnswerHoldsUpNoOfferAndGetsTheNewestOnly) {
    UiThreadQueue ui;
    const auto show = std::make_shared<RecordingCallback>();
    App::TakeProgress progress(show);
    // The UI thread (this one) serves nothing meanwhile: offers that waited for it never end.
    auto offers = std::async(std::launch::async, [&] {
        for (int percent = 0; percent <= 100; percent += 10) {
            progress.Offer(percent);
            std::this_thread::sleep_for(5ms);
        }
    });
    ASSERT_EQ(offers.wait_for(10s), std::future_status::ready);
    ASSERT_TRUE(
        ui.RunUntil([&] { return !Delivered(*show).empty() && Delivered(*show).back() == 100; },
                    std::chrono::seconds(10)));
    const std::vector<int> delivered = Delivered(*show);
    // The first one already on its way, then the newest: the steps between were skipped.
    EXPECT_LE(delivered.size(), 2u);

    auto stopped = std::async(std::launch::async, [&] { progress.Stop(); });
    ASSERT_TRUE(ui.RunUntil([&] { return stopped.wait_for(0s) == std::future_status::ready; },
                            std::chrono::seconds(10)));
    progress.Offer(100);
    progress.Offer(50);
    ui.RunUntil([] { return false; }, std::chrono::seconds(1));
    EXPECT_EQ(Delivered(*show), delivered) << "nothing after Stop";
}

} // namespace
