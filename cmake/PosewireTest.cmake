# posewire_add_test(NAME SOURCES ... [LIBS ...] [LABELS ...] [ENVIRONMENT ...] [THREADS] [XVFB]
#                   [TIMEOUT s])
#
# XVFB runs the program under its own virtual X server (xvfb-run -a), for tests that open windows;
# such tests are labelled "gui" and run one at a time (GTK start-up under the sanitizers is heavy, and
# a window test is timing-sensitive on a loaded 2-core machine).
# One GoogleTest program, registered as one CTest test. The test command runs every test in the
# AddressSanitizer+UndefinedBehaviorSanitizer tree and those marked THREADS (label "threads") again in
# the ThreadSanitizer tree.
set(POSEWIRE_LSAN_SUPPRESSIONS "${CMAKE_SOURCE_DIR}/cmake/lsan.supp")

function(posewire_test_environment out)
  set(env
    "ASAN_OPTIONS=new_delete_type_mismatch=0:alloc_dealloc_mismatch=0:detect_leaks=1"
    "LSAN_OPTIONS=suppressions=${POSEWIRE_LSAN_SUPPRESSIONS}:print_suppressions=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
    "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1")
  set(${out} ${env} PARENT_SCOPE)
endfunction()

function(posewire_add_test name)
  cmake_parse_arguments(T "THREADS;XVFB" "TIMEOUT" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE GTest::gtest_main GTest::gtest ${T_LIBS})
  if(T_XVFB)
    add_test(NAME ${name} COMMAND xvfb-run -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:${name}>)
    list(APPEND T_LABELS gui)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK xvfb)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  posewire_test_environment(env)
  set(labels ${T_LABELS})
  if(T_THREADS)
    list(APPEND labels threads)
    # The ThreadSanitizer tree builds only these (posewire_thread_tests, top-level CMakeLists.txt).
    set_property(GLOBAL APPEND PROPERTY POSEWIRE_THREAD_TESTS ${name})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "${env};${T_ENVIRONMENT}"
    TIMEOUT ${T_TIMEOUT})
  if(labels)
    set_tests_properties(${name} PROPERTIES LABELS "${labels}")
  endif()
endfunction()
