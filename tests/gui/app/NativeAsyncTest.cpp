/*
 * Tests `view.tisCallNativeAsync`, which dispatches on its first argument: in these tests 1 takes
 * a snapshot, 2 lists machines, 3 reads snapshot depth, 4 deletes a snapshot by UUID, and 5 asks
 * whether a failure means the machine is busy. A call that starts work resolves `undefined`, and
 * its `recorder` callback later fires exactly once with [result, error ID, text, ...extras]. A
 * call refused up front resolves `false`, logs, and never calls back. Tests wait with `WaitFor`
 * and compare the recorded JSON. A `Standin` object supplies the machines and logs each
 * invocation's argv, and `App::ActiveWorkerCount` must be back to 0 once the app exits.
 */
#include "AppSession.h"
#include "app/AppState.h"
#include "common/ErrorLog.h"
#include "common/Standin.h"
#include "common/TempFolder.h"
#include "support/Version.h"

#include <gtest/gtest.h>

namespace Tarnwick::Testing {
namespace {

using Engine::Value;

// The form pointed at a stand-in VirtualBox folder.
void UseVirtualBoxFolder(const std::string& folder) {
    // The folder is placed inside a single-quoted script literal as is, with "/" appended.
    Eval("document.querySelector('#vbox_path > input').value = " + std::string("'") + folder +
         "/';");
}

// Returns the JSON of every call a recorder received: an array holding one argument array per
// call. A result like "[[...]]" therefore means exactly one callback.
std::string Callbacks(const std::string& name) {
    return Eval("return JSON.stringify(callbacks['" + name + "']);").ToString();
}

TEST(NativeAsync, UnknownFunctionIdsAreRefusedWithoutCallback) {
    RunApp("form.html", [] {
        // IDs 0 and 6 lie just outside the handled ones, and 'x' is not a number. The quoted ID
        // records under "fx" and the others under "f0" and "f6".
        for (const char* id : {"0", "6", "'x'"}) {
            EXPECT_EQ(Eval(std::string("return await view.tisCallNativeAsync(") + id +
                           ", recorder('f" + (id[0] == '\'' ? "x" : id) +
                           "'), document.body, 0, 0);"),
                      Value::Bool(false));
        }
        // A `WaitFor` that times out after 1.5 s is the proof that none of the refused calls ever
        // called back.
        EXPECT_FALSE(WaitFor("callbacks.f0.length + callbacks.f6.length + callbacks.fx.length > 0",
                             std::chrono::milliseconds(1500)));
        CloseMainWindow();
    });
    const auto logged = LoggedErrors();
    // Each refused call logs one entry from the dispatcher itself.
    ASSERT_EQ(logged.size(), 3u);
    for (const auto& entry : logged) {
        EXPECT_EQ(entry.id, 53);
        EXPECT_EQ(entry.message, "Exception in <<Tarnwick::NativeAsync::CallFunction>>.\n\nInvalid "
                                 "native async function ID.");
    }
    // Refused calls must not leave a worker counted as running.
    EXPECT_EQ(App::ActiveWorkerCount.load(), 0);
}

TEST(NativeAsync, MachineListFillsTheListAndCallsBackOnce) {
    TempFolder vbox;
    Standin standin(vbox.Path());
    standin.CreateVm("Alpha");
    // A name containing "<", "&" and quotes must come back as option text, not be parsed as
    // markup.
    standin.CreateVm("B <&> \"q\"");
    RunApp("form.html", [&] {
        UseVirtualBoxFolder(standin.Folder());
        // Resolving `undefined` means the work was started. The machines arrive only through the
        // callback.
        EXPECT_TRUE(
            Eval("return await view.tisCallNativeAsync(2, recorder('list'), document.body, 0, 0);")
                .IsUndefined());
        EXPECT_TRUE(WaitFor("callbacks.list.length > 0"));
        EXPECT_EQ(Callbacks("list"), R"([[true,0,"",1]])");
        // Options are numbered from 1 in list order, as `data-value`.
        EXPECT_EQ(Eval("return Array.from(document.querySelectorAll('#vm_name [role=option]'),"
                       " o => o.dataset.value + '=' + o.textContent).join('|');")
                      .ToString(),
                  "1=Alpha|2=B <&> \"q\"");
        // After a fill, the first machine is the selected one.
        EXPECT_EQ(Eval("return document.querySelector('#vm_name [aria-selected=true]')"
                       ".dataset.value;")
                      .ToString(),
                  "1");
        CloseMainWindow();
    });
    EXPECT_TRUE(LoggedErrors().empty());
    EXPECT_EQ(App::ActiveWorkerCount.load(), 0);
    const auto log = standin.Log();
    // The log also counts the two `createvm` calls made while setting up, so the list is the third
    // entry.
    ASSERT_EQ(log.size(), 3u); // two createvm, one list
    EXPECT_EQ(log[2].argv, (std::vector<std::string>{"list", "vms"}));
}

TEST(NativeAsync, SnapshotRunsTheSelectedMachineWithTheNumberAndCallsBackOnce) {
    TempFolder vbox;
    Standin standin(vbox.Path());
    standin.CreateVm("Build Box \"2\"");
    RunApp("form.html", [&] {
        UseVirtualBoxFolder(standin.Folder());
        Eval("document.querySelector('#vm_name > [role=listbox]').innerHTML ="
             " '<div role=option data-value=1 aria-selected=true>Build Box \"2\"</div>';"
             "document.querySelector('#snaps_prefix > input').value = 'Nightly \\\\ ';");
        EXPECT_TRUE(
            Eval("return await view.tisCallNativeAsync(1, recorder('ok'), document.body, 3, 0);")
                .IsUndefined());
        EXPECT_TRUE(WaitFor("callbacks.ok.length > 0"));
        const auto first = standin.Snapshots("Build Box \"2\"");
        ASSERT_EQ(first.size(), 1u);
        // A successful take calls back with the new snapshot's UUID as its fourth element.
        EXPECT_EQ(Callbacks("ok"), R"([[true,0,"",")" + first[0].uuid + R"("]])");

        // A failing run reaches the script as the worker's failure, not as a report; the exit
        // code and VBoxManage's output follow the first line.
        standin.Set("take.exit_code", "1");
        // A nonzero exit code fails the take even though the snapshot list shows a second
        // snapshot, so the message carries VBoxManage's full output, UUID included.
        Eval("view.tisCallNativeAsync(1, recorder('bad'), document.body, 4, 0);");
        EXPECT_TRUE(WaitFor("callbacks.bad.length > 0"));
        const auto taken = standin.Snapshots("Build Box \"2\"");
        EXPECT_EQ(taken.size(), 2u);
        // This guard keeps the index in range if the count check above failed, leaving the
        // expected UUID empty.
        const std::string uuid = taken.size() == 2 ? taken[1].uuid : "";
        // The failure text is the first line, a blank line, "Exit code : 1", then the captured
        // output followed by a final newline.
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
    // The machine name with its quotes is passed as a single argv element, unquoted. `--pause` is
    // the default take mode.
    EXPECT_EQ(log[1].argv, (std::vector<std::string>{"snapshot", "Build Box \"2\"", "take",
                                                     "Nightly \\ 3", "--pause"}));
    // The second take used the number 4, as passed.
    EXPECT_EQ(log[2].argv[3], "Nightly \\ 4");
    const auto snapshots = standin.Snapshots("Build Box \"2\"");
    ASSERT_GE(snapshots.size(), 1u);
    // The first snapshot kept its name with a single backslash.
    EXPECT_EQ(snapshots[0].name, "Nightly \\ 3");
}

// With the form unreadable, each of functions 2, 1, 3 and 4 fails while building its parameters.
// The builder logs first, then the dispatcher logs its own summary, the call resolves `false`, and
// no callback ever fires.
TEST(NativeAsync, FormThatCannotBeReadReportsBuilderThenDispatcher) {
    RunApp("partial.html", [] {
        EXPECT_EQ(
            Eval("return await view.tisCallNativeAsync(2, recorder('l'), document.body, 0, 0);"),
            Value::Bool(false));
        EXPECT_EQ(
            Eval("return await view.tisCallNativeAsync(1, recorder('s'), document.body, 1, 0);"),
            Value::Bool(false));
        EXPECT_EQ(
            Eval("return await view.tisCallNativeAsync(3, recorder('d'), document.body, 5, 0);"),
            Value::Bool(false));
        // The delete is given a well-formed UUID, so its refusal comes from the missing
        // `vbox_path`, not from the UUID check.
        EXPECT_EQ(Eval("return await view.tisCallNativeAsync(4, recorder('x'), document.body, "
                       "'6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b', 0);"),
                  Value::Bool(false));
        EXPECT_FALSE(WaitFor("callbacks.l.length + callbacks.s.length + callbacks.d.length + "
                             "callbacks.x.length > 0",
                             std::chrono::milliseconds(1500)));
        // The shown IDs come in pairs, builder then dispatcher, in the same order as the eight log
        // entries below.
        EXPECT_EQ(Eval("return shownErrors.map(e => e[1]).join(',');").ToString(),
                  "55,53,54,53,62,53,63,53");
        CloseMainWindow();
    });
    const auto logged = LoggedErrors();
    // Nothing more: the form was never filled, so closing the window saves nothing.
    ASSERT_EQ(logged.size(), 8u);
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
    EXPECT_EQ(logged[4].message,
              "Exception in <<Tarnwick::VmControl::GetReadSnapshotDepthParams>>.\n\nCould not "
              "find \"vbox_path\" in DOM.");
    EXPECT_EQ(logged[5].message, "Exception in <<Tarnwick::NativeAsync::CallFunction>>.\n\n"
                                 "Could not get parameters required to read the snapshot depth.");
    EXPECT_EQ(logged[6].message,
              "Exception in <<Tarnwick::VmControl::GetDeleteSnapshotParams>>.\n\nCould not find "
              "\"vbox_path\" in DOM.");
    EXPECT_EQ(logged[7].message, "Exception in <<Tarnwick::NativeAsync::CallFunction>>.\n\n"
                                 "Could not get parameters required to delete a snapshot.");
}

// The calls around a series that keeps only its newest snapshots, as the main document makes
// them: the depth check, a take that names its snapshot, the delete of exactly that snapshot.
TEST(NativeAsync, DepthCheckTakeAndDeleteOfTheSelectedMachine) {
    // A machine already 248 snapshots deep sits just below the chain limit implied by the depth
    // results: 248 plus 2 more allowed.
    TempFolder vbox;
    Standin standin(vbox.Path());
    const std::string vm = "Deep \"one\"";
    standin.CreateVm(vm);
    // `Fill` adds snapshots named by the prefix and a running number, old1 through old248.
    standin.Fill(vm, 248, "old");
    std::string uuid;
    RunApp("form.html", [&] {
        UseVirtualBoxFolder(standin.Folder());
        Eval("document.querySelector('#vm_name > [role=listbox]').innerHTML ="
             " '<div role=option data-value=1 aria-selected=true>Deep \"one\"</div>';"
             "document.querySelector('#snaps_prefix > input').value = 'new';");
        // (result, error ID, text, depth, how many more VirtualBox allows, how many the series
        // puts on the chain at most, whether it would pass the limit, the first number): 5
        // without retention would; keeping 1, at most 2 stand on the chain.
        Eval("view.tisCallNativeAsync(3, recorder('all'), document.body, 5, 0);"
             "view.tisCallNativeAsync(3, recorder('keep1'), document.body, 5, 1);");
        EXPECT_TRUE(WaitFor("callbacks.all.length > 0 && callbacks.keep1.length > 0"));
        // The full series puts 5 on the chain, more than the 2 still allowed, so the limit flag is
        // `true`. Keeping 1 caps the series at 2 on the chain, which fits, so the flag is `false`.
        // Both start numbering at 1.
        EXPECT_EQ(Callbacks("all"), R"([[true,0,"",248,2,5,true,1]])");
        EXPECT_EQ(Callbacks("keep1"), R"([[true,0,"",248,2,2,false,1]])");

        // The number 1 with prefix "new" names the take "new1".
        Eval("view.tisCallNativeAsync(1, recorder('take'), document.body, 1, 1);");
        EXPECT_TRUE(WaitFor("callbacks.take.length > 0"));
        const auto afterTake = standin.Snapshots(vm);
        // 248 existing snapshots plus the new take gives 249.
        ASSERT_EQ(afterTake.size(), 249u);
        uuid = afterTake.back().uuid;
        EXPECT_EQ(afterTake.back().name, "new1");
        EXPECT_EQ(Callbacks("take"), R"([[true,0,"",")" + uuid + R"("]])");

        // The delete is given the UUID exactly as the take's callback reported it.
        EXPECT_TRUE(Eval("return await view.tisCallNativeAsync(4, recorder('delete'), "
                         "document.body, callbacks.take[0][3], 0);")
                        .IsUndefined());
        EXPECT_TRUE(WaitFor("callbacks.delete.length > 0"));
        EXPECT_EQ(Callbacks("delete"), R"([[true,0,""]])");

        // Anything but a UUID is refused before VirtualBox sees it: a name could delete another
        // snapshot of that name.
        for (const char* notUuid : {"'old1'", "undefined", "''"}) {
            EXPECT_EQ(Eval(std::string("return await view.tisCallNativeAsync(4, recorder('no'), "
                                       "document.body, ") +
                           notUuid + ", 0);"),
                      Value::Bool(false))
                << notUuid;
        }
        EXPECT_EQ(Eval("return shownErrors.map(e => e[1]).join(',');").ToString(),
                  "63,53,63,53,63,53");
        EXPECT_EQ(Eval("return shownErrors[0][2];").ToString(),
                  "Exception in <<Tarnwick::VmControl::GetDeleteSnapshotParams>>.\n\nInvalid "
                  "snapshot UUID.");
        CloseMainWindow();
    });
    EXPECT_EQ(App::ActiveWorkerCount.load(), 0);
    const auto snapshots = standin.Snapshots(vm);
    // Back at 248 with "old248" last, so exactly the new snapshot was removed.
    ASSERT_EQ(snapshots.size(), 248u);
    EXPECT_EQ(snapshots.back().name, "old248");
    std::vector<std::vector<std::string>> commands;
    // The setup's `createvm` calls are dropped so only calls made by the app remain.
    for (const auto& invocation : standin.Log()) {
        if (invocation.argv.at(0) != "createvm")
            commands.push_back(invocation.argv);
    }
    // There are two depth lists, the take and one delete. The refused deletes never reached
    // VBoxManage, and `commands[1]`, the second depth list, is left unchecked.
    ASSERT_EQ(commands.size(), 4u);
    EXPECT_EQ(commands[0], (std::vector<std::string>{"snapshot", vm, "list", "--machinereadable"}));
    EXPECT_EQ(commands[2], (std::vector<std::string>{"snapshot", vm, "take", "new1", "--pause"}));
    EXPECT_EQ(commands[3], (std::vector<std::string>{"snapshot", vm, "delete", uuid}));
}

TEST(NativeAsync, TwoListsInParallelEachCallBackOnce) {
    TempFolder vbox;
    Standin standin(vbox.Path());
    standin.CreateVm("Solo");
    // Each list takes 400 ms, so the two calls below overlap.
    standin.Set("list.duration_ms", "400");
    RunApp("form.html", [&] {
        UseVirtualBoxFolder(standin.Folder());
        // Both calls share the same folder and form, and each needs its own worker.
        Eval("view.tisCallNativeAsync(2, recorder('a'), document.body, 0, 0);"
             "view.tisCallNativeAsync(2, recorder('b'), document.body, 0, 0);");
        EXPECT_TRUE(WaitFor("callbacks.a.length > 0 && callbacks.b.length > 0"));
        // Waiting 1.5 s with no second callback on either recorder shows that overlapping runs do
        // not deliver twice.
        EXPECT_FALSE(WaitFor("callbacks.a.length > 1 || callbacks.b.length > 1",
                             std::chrono::milliseconds(1500)));
        EXPECT_EQ(Callbacks("a"), R"([[true,0,"",1]])");
        EXPECT_EQ(Callbacks("b"), R"([[true,0,"",1]])");
        CloseMainWindow();
    });
    EXPECT_EQ(App::ActiveWorkerCount.load(), 0);
}

// A series of unattended takes as the main document runs it: the depth check answers the number
// the series continues from and begins the series; its takes describe themselves by it and run
// live as the switches say; a failed take is judged busy or not by the native side, which picks
// the wait and the status line.
TEST(NativeAsync, ContinuedDescribedLiveTakesAndTheBusyQuestion) {
    TempFolder vbox;
    Standin standin(vbox.Path());
    const std::string vm = "Night";
    standin.CreateVm(vm);
    // The machine starts 3 deep with "new1" to "new3", so continued numbering resumes at 4.
    standin.Fill(vm, 3, "new");
    RunApp("form.html", [&] {
        UseVirtualBoxFolder(standin.Folder());
        Eval("document.querySelector('#vm_name > [role=listbox]').innerHTML ="
             " '<div role=option data-value=1 aria-selected=true>Night</div>';"
             "document.querySelector('#snaps_prefix > input').value = 'new';"
             "document.querySelector('#snaps_interval > input').value = '30';"
             "for (const id of ['is_describe_snapshots', 'is_take_live', 'is_continue_numbering',"
             "                  'is_retry_busy'])"
             "  document.querySelector(`#${id} .toggle_switch`).checked = true;");
        Eval("view.tisCallNativeAsync(3, recorder('depth'), document.body, 4, 0);");
        EXPECT_TRUE(WaitFor("callbacks.depth.length > 0"));
        // Depth 3 leaves 247 more, since 3 plus 247 makes 250. A series of 4 fits, so the flag is
        // `false`, and numbering continues at 4.
        EXPECT_EQ(Callbacks("depth"), R"([[true,0,"",3,247,4,false,4]])");

        // Take number 5 of a series that began at 4 is described as snapshot 2 of 4, since 5 − 4 +
        // 1 = 2.
        Eval("view.tisCallNativeAsync(1, recorder('take'), document.body, 5, 0);");
        EXPECT_TRUE(WaitFor("callbacks.take.length > 0"));
        const std::vector<std::string> argv = standin.Log().back().argv;
        // There are seven arguments: `snapshot`, machine, `take`, name, `--description`, the text,
        // and `--live` in place of `--pause`.
        ASSERT_EQ(argv.size(), 7u);
        EXPECT_EQ(argv[3], "new5");
        EXPECT_EQ(argv[4], "--description");
        const std::string line = "Taken by Tarnwick " + std::string(CurrentAppVersionText) +
                                 ": snapshot 2 of 4 of the series started ";
        EXPECT_EQ(argv[5].substr(0, line.size()), line) << argv[5];
        // The interval read from the form, 30, ends the description.
        EXPECT_TRUE(argv[5].ends_with(" (interval 30 s).")) << argv[5];
        EXPECT_EQ(argv[6], "--live");

        // A locked take fails, and its failure text then becomes the input to the busy question
        // below.
        standin.Set("take.locked", "1");
        Eval("view.tisCallNativeAsync(1, recorder('locked'), document.body, 6, 0);");
        EXPECT_TRUE(WaitFor("callbacks.locked.length > 0"));
        EXPECT_EQ(Eval("return callbacks.locked[0][0];"), Value::Bool(false));
        // (result, error ID, text, busy, a retry left, the wait in ms, the status line)
        const auto ask = [](const std::string& name, const std::string& failure, int retries,
                            int msLeft) {
            Eval("view.tisCallNativeAsync(5, recorder('" + name + "'), " + failure + ", " +
                 std::to_string(retries) + ", " + std::to_string(msLeft) + ");");
            EXPECT_TRUE(WaitFor("callbacks['" + name + "'].length > 0"));
            return Callbacks(name);
        };
        const std::string locked = "callbacks.locked[0][2]";
        // The first retry with time to spare waits 5 s. The third, with -1 as the remaining time,
        // waits 20 s. With 9999 ms left or 3 retries spent, busy is still `true` but no retry is
        // offered.
        EXPECT_EQ(ask("first", locked, 0, 30000),
                  R"x([[true,0,"",true,true,5000,"Machine busy, trying again in 5 s (1 of 3)"]])x");
        EXPECT_EQ(
            ask("last", locked, 2, -1),
            R"x([[true,0,"",true,true,20000,"Machine busy, trying again in 20 s (3 of 3)"]])x");
        EXPECT_EQ(ask("late", locked, 1, 9999), R"([[true,0,"",true,false,0,""]])");
        EXPECT_EQ(ask("spent", locked, 3, -1), R"([[true,0,"",true,false,0,""]])");
        // A failure text other than the locked one is not judged busy.
        EXPECT_EQ(ask("other", "'Child process did not exit correctly.'", 0, -1),
                  R"([[true,0,"",false,false,0,""]])");
        // The busy switch is read from the form at each call, so turning it off makes the next
        // locked failure count as not busy.
        Eval("document.querySelector('#is_retry_busy .toggle_switch').checked = false;");
        EXPECT_EQ(ask("off", locked, 0, -1), R"([[true,0,"",false,false,0,""]])");
        CloseMainWindow();
    });
    // Failures delivered through callbacks are never logged.
    EXPECT_TRUE(LoggedErrors().empty());
    EXPECT_EQ(App::ActiveWorkerCount.load(), 0);
}

} // namespace
} // namespace Tarnwick::Testing
