# The systemd user units (POSIX): their text, checked by systemd's own systemd-analyze (which
# runs without a manager), and the jobs installed through a recording stand-in for systemctl
# that holds to systemctl's documented behaviour.
if(NOT WIN32)
    tarnwick_add_test(unit-schedule-systemd
        LABELS unit
        SOURCES
            SystemdAnalyzeTest.cpp
            SystemdJobsTest.cpp
            SystemdTestSupport.cpp
            SystemdUnitsTest.cpp
        LIBRARIES tarnwick-schedule
    )
endif()
if(TARGET unit-schedule-systemd)
    # Each test file has helpers of its own under the same names (Daily, At); a unity build would
    # put them in one translation unit.
    set_target_properties(unit-schedule-systemd PROPERTIES UNITY_BUILD OFF)
endif()
