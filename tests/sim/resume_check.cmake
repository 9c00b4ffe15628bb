# A board left by quit comes back exactly after a new launch and start-level.
# -DSIM=driver -DSRC=source dir -DDATA=dir
file(REMOVE_RECURSE ${DATA} ${DATA}.keys)
execute_process(COMMAND ${SIM} --seed 7 --data ${DATA} --tables ${SRC}/tests/sim/tables --script ${SRC}/tests/sim/resume.sim
                OUTPUT_VARIABLE first RESULT_VARIABLE rc1)
file(WRITE ${DATA}.again "launch\nstart-level\nstate\n")
execute_process(COMMAND ${SIM} --seed 99 --data ${DATA} --tables ${SRC}/tests/sim/tables --script ${DATA}.again
                OUTPUT_VARIABLE second RESULT_VARIABLE rc2)
file(REMOVE ${DATA}.again)
if(NOT rc1 EQUAL 0 OR NOT rc2 EQUAL 0)
  message(FATAL_ERROR "pairfall-sim failed\n${first}\n${second}")
endif()
string(REGEX MATCH "\"board\":\\{[^}]*\\}[^]]*\\]" board1 "${first}")
string(REGEX MATCH "\"board\":\\{[^}]*\\}[^]]*\\]" board2 "${second}")
string(REGEX REPLACE "\"px\":\\[[^]]*\\]" "" board1 "${board1}")
string(REGEX REPLACE "\"px\":\\[[^]]*\\]" "" board2 "${board2}")
string(REGEX REPLACE "\"state\":[0-9]" "" board1 "${board1}")
string(REGEX REPLACE "\"state\":[0-9]" "" board2 "${board2}")
if(board1 STREQUAL "" OR NOT board1 STREQUAL board2)
  message(FATAL_ERROR "the board did not survive the relaunch\n${board1}\n${board2}")
endif()
if(NOT first MATCHES "\"shown\":false")
  message(FATAL_ERROR "the script removed nothing\n${first}")
endif()
