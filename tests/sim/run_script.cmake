# Runs a driver script and checks every "# expect: REGEX" line of it against the output; no error lines.
# -DSIM=driver -DSCRIPT=file -DTABLES=dir -DDATA=dir
file(REMOVE_RECURSE ${DATA} ${DATA}.keys)
# The scripts expect English: the driver takes the system's locale on a first run.
set(ENV{LANGUAGE} "")
set(ENV{LC_ALL} "C")
execute_process(COMMAND ${SIM} --seed 7 --data ${DATA} --tables ${TABLES} --script ${SCRIPT}
                OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "pairfall-sim exited with ${rc}\n${out}")
endif()
if(out MATCHES "error:")
  message(FATAL_ERROR "pairfall-sim reported an error\n${out}")
endif()
file(STRINGS ${SCRIPT} expects REGEX "^# expect: ")
foreach(line ${expects})
  string(REGEX REPLACE "^# expect: " "" re "${line}")
  if(NOT out MATCHES "${re}")
    message(FATAL_ERROR "expected /${re}/ in\n${out}")
  endif()
endforeach()
