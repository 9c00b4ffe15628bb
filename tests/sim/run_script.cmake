# Runs the sample driver script and fails when the driver reports an error line.
execute_process(COMMAND ${SIM} --seed 7 --data ${CMAKE_CURRENT_BINARY_DIR}/sim-script-data --script ${SRC}/tests/sim/smoke.sim
                OUTPUT_VARIABLE out RESULT_VARIABLE rc)
file(REMOVE_RECURSE ${CMAKE_CURRENT_BINARY_DIR}/sim-script-data ${CMAKE_CURRENT_BINARY_DIR}/sim-script-data.keys)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "pairfall-sim exited with ${rc}\n${out}")
endif()
if(out MATCHES "error:")
  message(FATAL_ERROR "pairfall-sim reported an error\n${out}")
endif()
if(NOT out MATCHES "\"scene\":\"Game\"")
  message(FATAL_ERROR "the game scene never started\n${out}")
endif()
message("${out}")
