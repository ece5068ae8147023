// Schedules as real tasks of this system's Task Scheduler (under Wine: its taskschd.dll and the
// scheduler service of the build's prefix): registered, read back as the Task Scheduler holds
// them, listed, replaced and removed, and COM left to the calling thread as it was found.
// Test cases run in parallel against the one folder \Tarnwick, so each uses ids of its own and
// judges only those.

#include "ParsedTask.h"
#include "common/TempFolder.h"
#include "common/TestPlatform.h"
#include "schedule/SchedulesFile.h"
#include "schedule/SystemJobs.h"
#include "schedule/TaskSchedulerTasks.h"
#include "schedule/TaskXml.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <taskschd.h>
#include <thread>
#include <vector>
#include <windows.h>

using namespace Tarnwick::Schedule;
using Task = Tarnwick::Testing::ParsedTask;
using Tarnwick::Testing::UnderWine;

namespace {

// Wine's task model (dlls/taskschd/task.c) keeps the registration's words and the settings but
// writes back, and stores, no trigger, no principal's logon and an Exec action without its
// command and arguments: get_Xml shows <Triggers/>, an empty <Principal> and <Exec/>.
const char* const WineKeepsNoAction =
    "Wine keeps no calendar trigger, principal logon or Exec command/arguments (its get_Xml "
    "writes <Triggers/>, an empty <Principal>, <Exec/>): those were not read back";
// Wine's IRegisteredTaskCollection (GetTasks' answer) is a stub whose get_Count and get_Item
// answer E_NOTIMPL (dlls/taskschd/regtask.c), so nothing can be listed there.
const char* const WineCannotList =
    "Wine's IRegisteredTaskCollection::get_Count/get_Item are stubs (E_NOTIMPL): no task can be "
    "listed under Wine";

std::string Utf8(const std::wstring& text) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(),
                              size, nullptr, nullptr);
    return utf8;
}

// An existing (empty) program in a folder whose name holds XML's and Windows' awkward
// characters: spaces, '&', an apostrophe, a letter outside ASCII.
class OddlyNamedProgram {
public:
    OddlyNamedProgram() {
        const std::wstring folder =
            Tarnwick::Testing::NativePath(temp.Path()) + L"\\Tarnwick & Co's \u00DCbung";
        EXPECT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
        path = folder + L"\\tarnwick-cli.exe";
        const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(file, INVALID_HANDLE_VALUE);
        ::CloseHandle(file);
    }
    const std::wstring& Path() const { return path; }

private:
    Tarnwick::Testing::TempFolder temp;
    std::wstring path;
};

Calendar WeeklyInThreeDays() {
    const std::time_t later = std::time(nullptr) + 3 * 24 * 3600;
    const std::tm local = *std::localtime(&later);
    Calendar when;
    when.kind = Calendar::Kind::Weekly;
    when.day = static_cast<Weekday>((local.tm_wday + 6) % 7);
    when.hour = 4;
    when.minute = 15;
    return when;
}

// Owners for the few raw calls below.
struct ReleaseInterface {
    void operator()(IUnknown* object) const { object->Release(); }
};
template <class Interface> using Owned = std::unique_ptr<Interface, ReleaseInterface>;
using OwnedBstr = std::unique_ptr<OLECHAR, decltype(&::SysFreeString)>;
OwnedBstr MakeBstr(const std::wstring& text) {
    return OwnedBstr(::SysAllocString(text.c_str()), &::SysFreeString);
}
struct ComForThisThread {
    ComForThisThread() { EXPECT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_MULTITHREADED))); }
    ~ComForThisThread() { ::CoUninitialize(); }
};

// Registers `xml` as the task `name` of \Tarnwick directly through the API, as another program
// could; removes it again on destruction.
class ForeignTask {
public:
    ForeignTask(const std::wstring& taskName, const std::string& xml) : name(taskName) {
        ITaskService* madeService = nullptr;
        EXPECT_EQ(::CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_ITaskService, reinterpret_cast<void**>(&madeService)),
                  S_OK);
        service.reset(madeService);
        VARIANT none;
        ::VariantInit(&none); // VT_EMPTY owns nothing
        // As the program does: the service may still be starting (Wine starts it on demand).
        HRESULT connected = S_OK;
        for (int attempt = 0; attempt < 25; ++attempt) {
            connected = service->Connect(none, none, none, none);
            if (connected != SCHED_E_SERVICE_NOT_RUNNING)
                break;
            ::Sleep(200);
        }
        EXPECT_EQ(connected, S_OK);
        ITaskFolder* found = nullptr;
        EXPECT_EQ(service->GetFolder(MakeBstr(L"\\Tarnwick").get(), &found), S_OK);
        folder.reset(found);
        if (!folder)
            return;
        IRegisteredTask* task = nullptr;
        // The XML is ASCII: a widening copy is its UTF-16.
        EXPECT_EQ(folder->RegisterTask(
                      MakeBstr(name).get(), MakeBstr(std::wstring(xml.begin(), xml.end())).get(),
                      TASK_CREATE_OR_UPDATE, none, none, TASK_LOGON_INTERACTIVE_TOKEN, none, &task),
                  S_OK);
        const Owned<IRegisteredTask> registered(task);
    }
    ~ForeignTask() {
        if (folder)
            folder->DeleteTask(MakeBstr(name).get(), 0);
    }
    ForeignTask(const ForeignTask&) = delete;
    ForeignTask& operator=(const ForeignTask&) = delete;

private:
    ComForThisThread com;
    std::wstring name;
    Owned<ITaskService> service;
    Owned<ITaskFolder> folder;
};

// Its own ids, removed before and after, whatever an earlier run left.
class TaskSchedulerTest : public ::testing::Test {
protected:
    void Use(std::initializer_list<const char*> names) {
        ids.assign(names.begin(), names.end());
        for (const std::string& id : ids)
            jobs->Remove(id);
    }
    void TearDown() override {
        for (const std::string& id : ids)
            jobs->Remove(id);
    }
    JobSpec Job(const std::string& id, const Calendar& when, std::chrono::seconds limit) const {
        JobSpec job;
        job.id = id;
        job.when = when;
        job.program = program.Path();
        job.timeLimit = limit;
        return job;
    }
    // Every task listed as Tarnwick's; none where the system cannot list (Wine), after
    // checking that the failure names the step, the HRESULT and the system's words.
    std::optional<std::vector<InstalledJob>> Installed() {
        try {
            return jobs->Installed();
        } catch (const JobFailure& failure) {
            if (!UnderWine())
                throw;
            const std::string text = failure.what();
            EXPECT_NE(text.find("Listing the tasks of \\Tarnwick failed: "), std::string::npos)
                << text;
            EXPECT_NE(text.find("(0x80004001)"), std::string::npos) << text;
            listingSkipped = true;
            return std::nullopt;
        }
    }
    // The entries listed for `id`.
    std::vector<InstalledJob> Listed(const std::string& id) {
        std::vector<InstalledJob> found;
        for (const InstalledJob& job : Installed().value_or(std::vector<InstalledJob>{}))
            if (job.id == id)
                found.push_back(job);
        return found;
    }

    OddlyNamedProgram program;
    std::unique_ptr<SystemJobs> jobs = MakeSystemJobs();
    std::vector<std::string> ids;
    bool listingSkipped = false;
};

// As the Task Scheduler holds it: the exact path as the (quoted) command, the run as the
// argument, the trigger, the principal and the settings as made.
TEST_F(TaskSchedulerTest, ATaskIsReadBackAsItWasMade) {
    Use({"7a5c0001"});
    const Calendar when = WeeklyInThreeDays();
    const JobSpec job = Job("7a5c0001", when, std::chrono::minutes(90));
    ASSERT_NO_THROW(jobs->Install(job));
    EXPECT_EQ(jobs->Location(), "\\Tarnwick");

    const Task held(RegisteredTaskXml("7a5c0001"));
    const Task made(TaskDefinitionXml(job, Utf8(program.Path()), std::time(nullptr)));
    // What Wine's task model keeps too: the registration's words and the settings.
    for (const char* path :
         {"RegistrationInfo/Description", "RegistrationInfo/URI",
          "Settings/MultipleInstancesPolicy", "Settings/StartWhenAvailable",
          "Settings/DisallowStartIfOnBatteries", "Settings/StopIfGoingOnBatteries",
          "Settings/ExecutionTimeLimit", "Settings/Enabled", "Settings/AllowHardTerminate",
          "Settings/Hidden", "Settings/WakeToRun"})
        EXPECT_EQ(held.Text(path), made.Text(path)) << path;
    if (UnderWine())
        GTEST_SKIP() << WineKeepsNoAction;
    EXPECT_EQ(held.Text("Actions/Exec/Command"), "\"" + Utf8(program.Path()) + "\"");
    EXPECT_EQ(held.Text("Actions/Exec/Arguments"), "schedule run 7a5c0001");
    for (const char* path : {"Triggers/CalendarTrigger/StartBoundary",
                             "Triggers/CalendarTrigger/ScheduleByWeek/WeeksInterval",
                             "Principals/Principal/LogonType", "Principals/Principal/RunLevel"})
        EXPECT_EQ(held.Text(path), made.Text(path)) << path;
    EXPECT_NE(
        held.Find("Triggers/CalendarTrigger/ScheduleByWeek/DaysOfWeek/" + WeekdayName(when.day)),
        nullptr);
}

TEST_F(TaskSchedulerTest, ARegisteredTaskIsListedOnceAndEnabled) {
    Use({"7a5c0008"});
    ASSERT_NO_THROW(jobs->Install(Job("7a5c0008", WeeklyInThreeDays(), std::chrono::hours(1))));
    const std::vector<InstalledJob> listed = Listed("7a5c0008");
    if (listingSkipped)
        GTEST_SKIP() << WineCannotList;
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_TRUE(listed[0].enabled);
}

// Removed, the task is gone (and no longer listed); removing what is not there is no failure.
TEST_F(TaskSchedulerTest, ARemovedTaskIsGoneAndRemovingItAgainIsNoFailure) {
    Use({"7a5c0009"});
    ASSERT_NO_THROW(jobs->Install(Job("7a5c0009", WeeklyInThreeDays(), std::chrono::hours(1))));
    ASSERT_NO_THROW(RegisteredTaskXml("7a5c0009"));
    jobs->Remove("7a5c0009");
    EXPECT_THROW(RegisteredTaskXml("7a5c0009"), JobFailure);
    EXPECT_TRUE(Listed("7a5c0009").empty());
    EXPECT_NO_THROW(jobs->Remove("7a5c0009"));
}

// Registering an id again replaces its task whole: the new calendar and limit, still one task.
TEST_F(TaskSchedulerTest, RegisteringAnIdAgainReplacesItsTask) {
    Use({"7a5c0002"});
    Calendar daily;
    daily.kind = Calendar::Kind::Daily;
    daily.hour = 3;
    ASSERT_NO_THROW(jobs->Install(Job("7a5c0002", daily, std::chrono::minutes(30))));
    Calendar everySix;
    everySix.kind = Calendar::Kind::EveryHours;
    everySix.everyHours = 6;
    ASSERT_NO_THROW(jobs->Install(Job("7a5c0002", everySix, std::chrono::seconds(45))));

    const Task held(RegisteredTaskXml("7a5c0002"));
    EXPECT_EQ(held.Text("Settings/ExecutionTimeLimit"), "PT45S");
    if (!UnderWine()) {
        EXPECT_EQ(held.Text("Triggers/CalendarTrigger/Repetition/Interval"), "PT6H");
    }
    const std::size_t listed = Listed("7a5c0002").size();
    if (UnderWine())
        GTEST_SKIP() << WineKeepsNoAction << "; " << WineCannotList;
    EXPECT_EQ(listed, 1u);
}

// Only a schedule id names a task: the Task Scheduler's names ignore case, so "7A5C0003" would
// otherwise reach the task "7a5c0003"; a path would reach beyond the folder.
TEST_F(TaskSchedulerTest, TextThatIsNotAScheduleIdReachesNoTask) {
    Use({"7a5c0003"});
    Calendar daily;
    daily.kind = Calendar::Kind::Daily;
    ASSERT_NO_THROW(jobs->Install(Job("7a5c0003", daily, std::chrono::minutes(60))));
    for (const char* name : {"7A5C0003", "..\\Tarnwick\\7a5c0003", "7a5c0003 ", ""}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(jobs->Remove(name), JobFailure);
        EXPECT_THROW(RegisteredTaskXml(name), JobFailure);
        EXPECT_THROW(jobs->Install(Job(name, daily, std::chrono::minutes(60))), JobFailure);
    }
    EXPECT_NO_THROW(RegisteredTaskXml("7a5c0003"));
}

// A path the task cannot carry is refused before the Task Scheduler is asked: nothing is
// registered.
TEST_F(TaskSchedulerTest, AProgramPathWithAPercentSignRegistersNothing) {
    Use({"7a5c0004"});
    JobSpec job = Job("7a5c0004", WeeklyInThreeDays(), std::chrono::minutes(60));
    job.program = L"C:\\100%\\tarnwick-cli.exe";
    EXPECT_THROW(jobs->Install(job), JobFailure);
    EXPECT_THROW(RegisteredTaskXml("7a5c0004"), JobFailure);
}

// COM stays as the calling thread had it: a thread already in the multithreaded apartment keeps
// it (the single-threaded one cannot be had there), and a thread without COM is left without.
TEST_F(TaskSchedulerTest, TheCallingThreadsComIsLeftAsItWas) {
    Use({"7a5c0005"});
    std::thread([&] {
        ASSERT_EQ(::CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        EXPECT_NO_THROW(jobs->Install(Job("7a5c0005", WeeklyInThreeDays(), std::chrono::hours(1))));
        EXPECT_NO_THROW(RegisteredTaskXml("7a5c0005"));
        // Still initialised, still multithreaded: S_FALSE is "already, in this mode".
        EXPECT_EQ(::CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
        ::CoUninitialize();
        ::CoUninitialize();
    }).join();
    std::thread([&] {
        EXPECT_NO_THROW(jobs->Remove("7a5c0005"));
        // Nothing left initialised: a new apartment of either kind can be had.
        EXPECT_EQ(::CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        ::CoUninitialize();
    }).join();
    EXPECT_THROW(RegisteredTaskXml("7a5c0005"), JobFailure);
}

// Whatever else the folder holds is not listed as Tarnwick's: a name that is not a schedule id
// (upper case, a word) belongs to someone else.
TEST_F(TaskSchedulerTest, OnlyTasksNamedByAScheduleIdAreListed) {
    Use({"7a5c0006"});
    ASSERT_NO_THROW(jobs->Install(Job("7a5c0006", WeeklyInThreeDays(), std::chrono::hours(1))));
    const std::string xml =
        TaskDefinitionXml(Job("7a5c0006", WeeklyInThreeDays(), std::chrono::hours(1)),
                          "C:\\Windows\\notepad.exe", std::time(nullptr));
    const ForeignTask upper(L"7A5C0007", xml);
    const ForeignTask word(L"notes", xml);
    const std::optional<std::vector<InstalledJob>> listed = Installed();
    if (!listed)
        GTEST_SKIP() << WineCannotList;
    std::vector<std::string> names;
    for (const InstalledJob& job : *listed)
        names.push_back(job.id);
    EXPECT_NE(std::find(names.begin(), names.end(), "7a5c0006"), names.end());
    for (const std::string& name : names)
        EXPECT_TRUE(IsScheduleId(name)) << name;
}

} // namespace
