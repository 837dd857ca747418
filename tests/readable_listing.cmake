# Fails when a test program's listing shows a test parameter as raw memory ("72-byte object <...>"),
# which is what GoogleTest prints for a parameter type without a printer. Run: cmake -DPROGRAM=... -P
execute_process(COMMAND "${PROGRAM}" --gtest_list_tests OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests ended with ${rc}")
endif()
string(REGEX MATCHALL "[^\n]*-byte object <[^\n]*" raw "${listing}")
if(raw)
  list(LENGTH raw n)
  list(GET raw 0 first)
  message(FATAL_ERROR "${n} tests show their parameter as raw memory; give the case type a PrintTo:\n${first}")
endif()
