# The Task Scheduler's tasks: the task definition's XML (portable: every system runs it) and, on
# Windows, the tasks registered, read back, listed and removed through the Task Scheduler's COM
# API (under Wine: its taskschd.dll and the scheduler service of the build's prefix).
tarnwick_add_test(unit-schedule-tasks
    LABELS unit
    SOURCES TaskXmlTest.cpp
    LIBRARIES tarnwick-schedule
)
if(WIN32)
    target_sources(unit-schedule-tasks PRIVATE TaskSchedulerTest_win32.cpp)
endif()
