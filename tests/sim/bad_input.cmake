# Driver input it must refuse, each with one error line, and the run going on after each.
# -DSIM=driver -DDATA=dir
file(REMOVE_RECURSE ${DATA} ${DATA}.keys)
string(ASCII 1 ctl)
string(ASCII 27 esc)
set(lines
  "launch"
  "press nan nan" "press inf -inf" "press 1e308 -1e308" "press 1e3 5" "press 0x10 5" "press 20000000 5"
  "advance 0x10" "advance 1e1" "advance inf" "advance -0.5" "advance ."
  "quit now"
  "press no.such" "press completed.next" "video" "video maybe" "video reward" "online perhaps"
  "set gold -5" "set gold 1e3" "set item wand 3" "set item shuffle" "set coins 5"
  "${ctl}bad${esc}[2J"
  "press 540.5 -3"
  "advance .5"
  "state")
string(REPLACE ";" "\n" script "${lines}")
file(WRITE ${DATA}.sim "${script}\n")
execute_process(COMMAND ${SIM} --seed 7 --data ${DATA} --script ${DATA}.sim OUTPUT_VARIABLE out RESULT_VARIABLE rc)
file(REMOVE ${DATA}.sim)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "pairfall-sim exited with ${rc}\n${out}")
endif()
string(REGEX MATCHALL "error: press: usage: press NAME [|] press X Y" press "${out}")
string(REGEX MATCHALL "error: advance: usage: advance SECONDS" advance "${out}")
string(REGEX MATCHALL "error: set: usage: set gold N [|] set item hint[|]magic[|]shuffle N" set "${out}")
list(LENGTH press np)
list(LENGTH advance na)
list(LENGTH set ns)
if(NOT np EQUAL 6 OR NOT na EQUAL 5 OR NOT ns EQUAL 5)
  message(FATAL_ERROR "expected 6 press, 5 advance and 5 set errors, got ${np}, ${na} and ${ns}\n${out}")
endif()
foreach(want "error: quit: usage: quit" "error: press: no button is called 'no.such'"
        "error: press: completed.next is not on the screen" "error: video: usage: video reward[|]skip"
        "error: video: no video is showing" "error: online: usage: online yes[|]no" "error: \\\\x01bad\\\\x1b\\[2J: unknown command" "\"realTime\":"
        "\"GOLD\":0,\"ITEM_HINT\":3,\"ITEM_MAGIC\":3,\"ITEM_SHUFFLE\":3")
  if(NOT out MATCHES "${want}")
    message(FATAL_ERROR "expected /${want}/ in\n${out}")
  endif()
endforeach()
if(out MATCHES "${ctl}|${esc}")
  message(FATAL_ERROR "a control byte was echoed\n${out}")
endif()
