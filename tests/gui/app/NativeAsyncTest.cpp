#include "AppSession.h"
#include "app/AppState.h"
#include "common/ErrorLog.h"
#include "common/Standin.h"
#include "common/TempFolder.h"

#include <gtest/gtest.h>

namespace Tarnwick::Testing {
namespace {

using Engine::Value;

// The form pointed at a stand-in VirtualBox folder.
void UseVirtualBoxFolder(const std::string& folder) {
    Eval("document.querySelector('#vbox_path > input').value = " + std::string("'") + folder +
         "/';");
}

std::string Callbacks(const std::string& name) {
    return Eval("return JSON.stringify(callbacks['" + name + "']);").ToString();
}

TEST(NativeAsync, UnknownFunctionIdsAreRefusedWithoutCallback) {
    RunApp("form.html", [] {
        for (const char* id : {"0", "3", "'x'"}) {
            EXPECT_EQ(Eval(std::string("return await view.tisCallNativeAsync(") + id +
                           ", recorder('f" + (id[0] == '\'' ? "x" : id) +
                           "'), document.body, 0, 0);"),
                      Value::Bool(false));
        }
        EXPECT_FALSE(WaitFor("callbacks.f0.length + callbacks.f3.length + callbacks.fx.length > 0",
                             std::chrono::milliseconds(1500)));
        CloseMainWindow();
    });
    const auto logged = LoggedErrors();
    ASSERT_EQ(logged.size(), 3u);
    for (const auto& entry : logged) {
        EXPECT_EQ(entry.id, 53);
        EXPECT_EQ(entry.message, "Exception in <<Tarnwick::NativeAsync::CallFunction>>.\n\nInvalid "
                                 "native async function ID.");
    }
    EXPECT_EQ(App::ActiveWorkerCount.load(), 0);
}

TEST(NativeAsync, MachineListFillsTheDropDownAndCallsBackOnce) {
    TempFolder vbox;
    Standin standin(vbox.Path());
    standin.CreateVm("Alpha");
    standin.CreateVm("B <&> \"q\"");
    RunApp("form.html", [&] {
        UseVirtualBoxFolder(standin.Folder());
        EXPECT_TRUE(
            Eval("return await view.tisCallNativeAsync(2, recorder('list'), document.body, 0, 0);")
                .IsUndefined());
        EXPECT_TRUE(WaitFor("callbacks.list.length > 0"));
        EXPECT_EQ(Callbacks("list"), R"([[true,0,"",1]])");
        EXPECT_EQ(Eval("return Array.from(document.querySelectorAll('#vm_name > select option'),"
                       " o => o.value + '=' + o.textContent).join('|');")
                      .ToString(),
                  "1=Alpha|2=B <&> \"q\"");
        EXPECT_EQ(Eval("return document.querySelector('#vm_name > select').value;").ToString(),
                  "1");
        CloseMainWindow();
    });
    EXPECT_TRUE(LoggedErrors().empty());
    EXPECT_EQ(App::ActiveWorkerCount.load(), 0);
    const auto log = standin.Log();
    ASSERT_EQ(log.size(), 3u); // two createvm, one list
    EXPECT_EQ(log[2].argv, (std::vector<std::string>{"list", "vms"}));
}

TEST(NativeAsync, SnapshotRunsTheSelectedMachineWithTheNumberAndCallsBackOnce) {
    TempFolder vbox;
    Standin standin(vbox.Path());
    standin.CreateVm("Build Box \"2\"");
    RunApp("form.html", [&] {
        UseVirtualBoxFolder(standin.Folder());
        Eval("document.querySelector('#vm_name > select').innerHTML ="
             " '<option value=\"1\" selected>Build Box \"2\"</option>';"
             "document.querySelector('#snaps_prefix > input').value = 'Nightly \\\\ ';");
        EXPECT_TRUE(
            Eval("return await view.tisCallNativeAsync(1, recorder('ok'), document.body, 3, 0);")
                .IsUndefined());
        EXPECT_TRUE(WaitFor("callbacks.ok.length > 0"));
        EXPECT_EQ(Callbacks("ok"), R"([[true,0,""]])");

        // A failing run reaches the script as the worker's failure, not as a report; the exit
        // code and VBoxManage's output follow the first line.
        standin.Set("take.exit_code", "1");
        Eval("view.tisCallNativeAsync(1, recorder('bad'), document.body, 4, 0);");
        EXPECT_TRUE(WaitFor("callbacks.bad.length > 0"));
        const auto taken = standin.Snapshots("Build Box \"2\"");
        EXPECT_EQ(taken.size(), 2u);
        const std::string uuid = taken.size() == 2 ? taken[1].uuid : "";
        EXPECT_EQ(Callbacks("bad"),
                  R"([[false,56,"Child process did not exit correctly while taking a snapshot.)"
                  R"(\n\nExit code : 1\nVBoxManage output :\n0%...10%...20%...30%...40%...50%...)"
                  R"(60%...70%...80%...90%...100%\nSnapshot taken. UUID: )" +
                      uuid + R"(\n"]])");
        CloseMainWindow();
    });
    EXPECT_TRUE(LoggedErrors().empty());
    EXPECT_EQ(App::ActiveWorkerCount.load(), 0);
    const auto log = standin.Log();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1].argv, (std::vector<std::string>{"snapshot", "Build Box \"2\"", "take",
                                                     "Nightly \\ 3", "--pause"}));
    EXPECT_EQ(log[2].argv[3], "Nightly \\ 4");
    const auto snapshots = standin.Snapshots("Build Box \"2\"");
    ASSERT_GE(snapshots.size(), 1u);
    EXPECT_EQ(snapshots[0].name, "Nightly \\ 3");
}

TEST(NativeAsync, FormThatCannotBeReadReportsBuilderThenDispatcher) {
    RunApp("partial.html", [] {
        EXPECT_EQ(
            Eval("return await view.tisCallNativeAsync(2, recorder('l'), document.body, 0, 0);"),
            Value::Bool(false));
        EXPECT_EQ(
            Eval("return await view.tisCallNativeAsync(1, recorder('s'), document.body, 1, 0);"),
            Value::Bool(false));
        EXPECT_FALSE(WaitFor("callbacks.l.length + callbacks.s.length > 0",
                             std::chrono::milliseconds(1500)));
        EXPECT_EQ(Eval("return shownErrors.map(e => e[1]).join(',');").ToString(), "55,53,54,53");
        CloseMainWindow();
    });
    const auto logged = LoggedErrors();
    ASSERT_EQ(logged.size(), 5u); // the last one: the save on exit when the window closes
    EXPECT_EQ(logged[0].message,
              "Exception in <<Tarnwick::VmControl::GetUpdateVmNamesParams>>.\n\nCould not find "
              "\"vbox_path\" in DOM.");
    EXPECT_EQ(logged[1].message,
              "Exception in <<Tarnwick::NativeAsync::CallFunction>>.\n\n"
              "Could not get parameters required to query virtual machine names.");
    EXPECT_EQ(logged[2].message,
              "Exception in <<Tarnwick::VmControl::GetTakeSnapshotParams>>.\n\nCould not find "
              "\"vbox_path\" in DOM.");
    EXPECT_EQ(logged[3].message, "Exception in <<Tarnwick::NativeAsync::CallFunction>>.\n\n"
                                 "Could not get snapshot parameters required to take snapshots.");
}

TEST(NativeAsync, TwoListsInParallelEachCallBackOnce) {
    TempFolder vbox;
    Standin standin(vbox.Path());
    standin.CreateVm("Solo");
    standin.Set("list.duration_ms", "400");
    RunApp("form.html", [&] {
        UseVirtualBoxFolder(standin.Folder());
        Eval("view.tisCallNativeAsync(2, recorder('a'), document.body, 0, 0);"
             "view.tisCallNativeAsync(2, recorder('b'), document.body, 0, 0);");
        EXPECT_TRUE(WaitFor("callbacks.a.length > 0 && callbacks.b.length > 0"));
        EXPECT_FALSE(WaitFor("callbacks.a.length > 1 || callbacks.b.length > 1",
                             std::chrono::milliseconds(1500)));
        EXPECT_EQ(Callbacks("a"), R"([[true,0,"",1]])");
        EXPECT_EQ(Callbacks("b"), R"([[true,0,"",1]])");
        CloseMainWindow();
    });
    EXPECT_EQ(App::ActiveWorkerCount.load(), 0);
}

} // namespace
} // namespace Tarnwick::Testing
