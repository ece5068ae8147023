// Schedules as tasks of the Windows Task Scheduler, one per schedule in the folder \Tarnwick,
// registered from XML (TaskXml.h) through the Task Scheduler's COM API
// (https://learn.microsoft.com/en-us/windows/win32/taskschd/task-scheduler-reference). Every
// call is judged by its HRESULT; the system's words for a failure only travel on to the user.

#include "schedule/SchedulesFile.h"
#include "schedule/SystemJobs.h"
#include "schedule/TaskSchedulerTasks.h"
#include "schedule/TaskXml.h"
#include "support/WindowsText.h"

#include <climits>
#include <cstdio>
#include <ctime>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <taskschd.h>
#include <utility>
#include <vector>
#include <windows.h>

// Named, so that a unity build that joins this file with the layer's other Windows files cannot
// mix their helpers up.
namespace Tarnwick::Schedule::TaskSchedulerCom {
namespace {

// Owns one COM reference and releases it on destruction.
template <typename Interface> class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr() { Reset(); }
    ComPtr(ComPtr&& other) noexcept : pointer(std::exchange(other.pointer, nullptr)) {}
    ComPtr& operator=(ComPtr&& other) noexcept {
        if (this != &other) {
            Reset();
            pointer = std::exchange(other.pointer, nullptr);
        }
        return *this;
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;

    Interface* operator->() const { return pointer; }
    explicit operator bool() const { return pointer != nullptr; }
    // For out-parameters: releases what is held and hands out the slot.
    Interface** Put() {
        Reset();
        return &pointer;
    }
    void Reset() {
        if (Interface* old = std::exchange(pointer, nullptr))
            old->Release();
    }

private:
    Interface* pointer = nullptr;
};

// Owns a BSTR: one made from text to pass in, or one a call hands out.
class Bstr {
public:
    Bstr() = default;
    explicit Bstr(std::wstring_view text)
        : value(::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {
        if (!value)
            throw std::bad_alloc();
    }
    ~Bstr() { ::SysFreeString(value); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;

    BSTR Get() const { return value; }
    // For out-parameters: the owner must be empty.
    BSTR* Receive() { return &value; }
    std::wstring_view View() const { return {value ? value : L"", ::SysStringLen(value)}; }

private:
    BSTR value = nullptr;
};

// Owns a VARIANT; empty (VT_EMPTY) until set. The API reads an empty one as "not given".
class Variant {
public:
    Variant() { ::VariantInit(&value); }
    explicit Variant(LONG number) : Variant() {
        value.vt = VT_I4;
        value.lVal = number;
    }
    ~Variant() { ::VariantClear(&value); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;

    // The methods take VARIANTs by value and only read them: a shallow copy stays owned here.
    const VARIANT& Get() const { return value; }

private:
    VARIANT value;
};

std::wstring WideFromUtf8(std::string_view text) {
    if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX))
        return {};
    const int size = static_cast<int>(text.size());
    const int wideSize = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(wideSize > 0 ? wideSize : 0), L'\0');
    if (wideSize > 0)
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), wideSize);
    return wide;
}

// UTF-8, or false for text that is not valid UTF-16 (an unpaired surrogate).
bool Utf8FromWide(std::wstring_view text, std::string& utf8) {
    utf8.clear();
    if (text.empty())
        return true;
    if (text.size() > static_cast<std::size_t>(INT_MAX))
        return false;
    const int size = static_cast<int>(text.size());
    const int narrowSize = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), size,
                                                 nullptr, 0, nullptr, nullptr);
    if (narrowSize <= 0)
        return false;
    utf8.assign(static_cast<std::size_t>(narrowSize), '\0');
    return ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), size, utf8.data(),
                                 narrowSize, nullptr, nullptr) == narrowSize;
}

// The system's words for an HRESULT, in the program's narrow encoding. The Task Scheduler's own
// codes (SCHED_E_*) are in taskschd.dll's message table rather than the system's.
std::string SystemMessage(HRESULT result) {
    const auto lookUp = [result](DWORD source, HMODULE module) {
        LPWSTR text = nullptr;
        const DWORD length = ::FormatMessageW(
            FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | source, module,
            static_cast<DWORD>(result), 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
        const std::unique_ptr<wchar_t, decltype(&::LocalFree)> owned(text, &::LocalFree);
        std::wstring message = length && text ? std::wstring(text, length) : std::wstring();
        while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                                    message.back() == L' ' || message.back() == L'.'))
            message.pop_back();
        return message;
    };
    std::wstring message = lookUp(FORMAT_MESSAGE_FROM_SYSTEM, nullptr);
    if (const HMODULE taskScheduler = ::GetModuleHandleW(L"taskschd.dll");
        message.empty() && taskScheduler)
        message = lookUp(FORMAT_MESSAGE_FROM_HMODULE, taskScheduler);
    return message.empty() ? std::string("no description") : WideToNarrow(message);
}

// "<step> failed: <the system's words> (0x...). <what to do>"
[[noreturn]] void Fail(const std::string& step, HRESULT result, const std::string& advice) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
    throw JobFailure(step + " failed: " + SystemMessage(result) + " (" + code + "). " + advice);
}

void Check(HRESULT result, const std::string& step, const std::string& advice) {
    if (FAILED(result))
        Fail(step, result, advice);
}

// COM for the calling thread for as long as the object lives. A thread that already has an
// apartment keeps it (the window's thread is single-threaded, another may be multithreaded:
// RPC_E_CHANGED_MODE); only an initialisation made here is undone here
// (https://learn.microsoft.com/en-us/windows/win32/api/combaseapi/nf-combaseapi-coinitializeex).
class ComApartment {
public:
    ComApartment() {
        const HRESULT result =
            ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
        initialised = SUCCEEDED(result); // S_FALSE too: it counts as a call to undo
        if (FAILED(result) && result != RPC_E_CHANGED_MODE)
            Fail("Starting COM for the Task Scheduler", result, "Try again.");
    }
    ~ComApartment() {
        if (initialised)
            ::CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    bool initialised = false;
};

// What GetFolder, GetTask and DeleteTask answer for a folder or task that is not there: Windows
// says "file not found", Wine "path not found".
bool IsMissing(HRESULT result) {
    return result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) ||
           result == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
}

const std::string ServiceAdvice =
    "Check that the Task Scheduler service runs (services.msc, \"Task Scheduler\"), then try "
    "again.";
const std::string AccountAdvice =
    "Check that this account may create tasks (a group policy can forbid it), then try again.";
const std::string RetryAdvice = "Try again; Task Scheduler (taskschd.msc) shows the folder "
                                "\\Tarnwick and the tasks it holds.";

std::wstring FolderPath() {
    return WideFromUtf8(TaskFolderPath);
}

std::string FolderName() {
    return std::string(TaskFolderPath);
}

std::string TaskPath(const std::string& id) {
    return FolderName() + "\\" + id;
}

// The Task Scheduler of this computer, connected as the calling user, for one operation.
class Scheduler {
public:
    Scheduler() {
        Check(::CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER,
                                 IID_ITaskService, reinterpret_cast<void**>(service.Put())),
              "Loading the Task Scheduler's interface", ServiceAdvice);
        // Empty: this computer, the calling user
        // (https://learn.microsoft.com/en-us/windows/win32/api/taskschd/nf-taskschd-itaskservice-connect).
        const Variant none;
        // The service may still be starting (just after boot; Wine starts it on demand, and a
        // first start may be refused while services.exe holds its database): a few tries before
        // it counts as not running.
        HRESULT connected = S_OK;
        for (int attempt = 0; attempt < 25; ++attempt) {
            connected = service->Connect(none.Get(), none.Get(), none.Get(), none.Get());
            if (connected != SCHED_E_SERVICE_NOT_RUNNING)
                break;
            ::Sleep(200);
        }
        Check(connected, "Connecting to the Task Scheduler", ServiceAdvice);
    }

    // Tarnwick's folder; empty when it is missing and not to be made.
    ComPtr<ITaskFolder> Folder(bool make) {
        const std::string opening = "Opening the Task Scheduler's folder " + FolderName();
        ComPtr<ITaskFolder> folder;
        const HRESULT found = service->GetFolder(Bstr(FolderPath()).Get(), folder.Put());
        if (SUCCEEDED(found))
            return folder;
        if (!IsMissing(found))
            Fail(opening, found, RetryAdvice);
        if (!make)
            return folder;
        ComPtr<ITaskFolder> root;
        Check(service->GetFolder(Bstr(L"\\").Get(), root.Put()),
              "Opening the Task Scheduler's root folder", RetryAdvice);
        const Variant defaultSecurity;
        const HRESULT made = root->CreateFolder(Bstr(FolderPath().substr(1)).Get(),
                                                defaultSecurity.Get(), folder.Put());
        // Another process may have made it in the meantime.
        if (made == HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS))
            Check(service->GetFolder(Bstr(FolderPath()).Get(), folder.Put()), opening, RetryAdvice);
        else
            Check(made, "Making the Task Scheduler's folder " + FolderName(), AccountAdvice);
        return folder;
    }

private:
    // First, so that it is undone after the interfaces below are released.
    ComApartment apartment;
    ComPtr<ITaskService> service;
};

void RequireTaskName(const std::string& id, const std::string& doing) {
    if (!IsScheduleId(id))
        throw JobFailure("Only a schedule id (8 lower-case hex digits) names a task of Tarnwick's: "
                         "nothing was " +
                         doing + ".");
}

class TaskSchedulerJobs : public SystemJobs {
public:
    void Install(const JobSpec& job) override {
        std::string program;
        if (!Utf8FromWide(job.program, program))
            throw JobFailure("The path of tarnwick-cli is not valid Unicode text, which a task "
                             "cannot carry. Install Tarnwick in another folder, then make the "
                             "schedule again.");
        // Everything about the task is settled before the Task Scheduler is asked anything.
        // UTF-16 now, and declared so, as the Task Scheduler writes its own tasks.
        const Bstr xml(L"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n" +
                       WideFromUtf8(TaskDefinitionXml(job, program, std::time(nullptr))));
        const Bstr name(WideFromUtf8(job.id));
        Scheduler scheduler;
        ComPtr<ITaskFolder> folder = scheduler.Folder(true);
        // As the calling user, only while logged on; replaces a task of the same name whole.
        // https://learn.microsoft.com/en-us/windows/win32/api/taskschd/nf-taskschd-itaskfolder-registertask
        const Variant none;
        ComPtr<IRegisteredTask> task;
        const HRESULT registered =
            folder->RegisterTask(name.Get(), xml.Get(), TASK_CREATE_OR_UPDATE, none.Get(),
                                 none.Get(), TASK_LOGON_INTERACTIVE_TOKEN, none.Get(), task.Put());
        Check(registered, "Registering the task " + TaskPath(job.id), AccountAdvice);
        if (registered != S_OK) {
            // Registered, yet it may never start (SCHED_S_SOME_TRIGGERS_FAILED,
            // SCHED_S_BATCH_LOGON_PROBLEM): a task that does not run is not left behind.
            task.Reset();
            const HRESULT removed = folder->DeleteTask(name.Get(), 0);
            Fail("Registering the task " + TaskPath(job.id), registered,
                 SUCCEEDED(removed) ? "The task was removed again. " + RetryAdvice
                                    : "Delete the task " + TaskPath(job.id) +
                                          " in Task Scheduler (taskschd.msc), then try again.");
        }
    }

    void Remove(const std::string& id) override {
        RequireTaskName(id, "removed");
        Scheduler scheduler;
        ComPtr<ITaskFolder> folder = scheduler.Folder(false);
        if (!folder)
            return;
        // A run in progress finishes; no further one starts.
        const HRESULT removed = folder->DeleteTask(Bstr(WideFromUtf8(id)).Get(), 0);
        if (!IsMissing(removed))
            Check(removed, "Deleting the task " + TaskPath(id), RetryAdvice);
    }

    std::vector<InstalledJob> Installed() override {
        Scheduler scheduler;
        ComPtr<ITaskFolder> folder = scheduler.Folder(false);
        if (!folder)
            return {};
        const std::string listing = "Listing the tasks of " + FolderName();
        ComPtr<IRegisteredTaskCollection> tasks;
        Check(folder->GetTasks(TASK_ENUM_HIDDEN, tasks.Put()), listing, RetryAdvice);
        LONG count = 0;
        Check(tasks->get_Count(&count), listing, RetryAdvice);
        std::vector<InstalledJob> jobs;
        // The collection counts from 1
        // (https://learn.microsoft.com/en-us/windows/win32/api/taskschd/nf-taskschd-iregisteredtaskcollection-get_item).
        for (LONG index = 1; index <= count; ++index) {
            ComPtr<IRegisteredTask> task;
            Check(tasks->get_Item(Variant(index).Get(), task.Put()), listing, RetryAdvice);
            Bstr wideName;
            Check(task->get_Name(wideName.Receive()), listing, RetryAdvice);
            std::string name;
            // Whatever else someone put in the folder is not Tarnwick's.
            if (!Utf8FromWide(wideName.View(), name) || !IsScheduleId(name))
                continue;
            VARIANT_BOOL enabled = VARIANT_FALSE;
            Check(task->get_Enabled(&enabled), "Reading the state of the task " + TaskPath(name),
                  RetryAdvice);
            jobs.push_back({name, enabled != VARIANT_FALSE});
        }
        return jobs;
    }

    std::string Location() const override { return FolderName(); }
};

std::string ReadTaskXml(const std::string& id) {
    RequireTaskName(id, "read");
    Scheduler scheduler;
    ComPtr<ITaskFolder> folder = scheduler.Folder(false);
    if (!folder)
        throw JobFailure("There is no task " + TaskPath(id) + ": its folder is missing.");
    ComPtr<IRegisteredTask> task;
    const HRESULT found = folder->GetTask(Bstr(WideFromUtf8(id)).Get(), task.Put());
    if (IsMissing(found))
        throw JobFailure("There is no task " + TaskPath(id) + ".");
    Check(found, "Opening the task " + TaskPath(id), RetryAdvice);
    Bstr xml;
    Check(task->get_Xml(xml.Receive()), "Reading the task " + TaskPath(id), RetryAdvice);
    std::string utf8;
    if (!Utf8FromWide(xml.View(), utf8))
        throw JobFailure("The task " + TaskPath(id) + " holds text that is not valid Unicode.");
    return utf8;
}

} // namespace
} // namespace Tarnwick::Schedule::TaskSchedulerCom

namespace Tarnwick::Schedule {

std::unique_ptr<SystemJobs> MakeSystemJobs() {
    return std::make_unique<TaskSchedulerCom::TaskSchedulerJobs>();
}

std::string RegisteredTaskXml(const std::string& id) {
    return TaskSchedulerCom::ReadTaskXml(id);
}

} // namespace Tarnwick::Schedule
