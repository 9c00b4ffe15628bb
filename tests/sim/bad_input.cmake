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
  "state"
  # Whole numbers past their bounds: the level index a save holds, the plain decimals' 10,000,000, the
  # ten-hour ceiling of frames and advance.
  "goto 2147483647" "goto 1000001" "goto -1" "goto 1.5"
  "set gold 10000001" "set gold 2147483648" "set item magic 10000001"
  "tap 10000001 0" "tap 0 -2147483648" "frames 2160001" "frames 9223372036854775807" "advance 36000.5"
  "open confirm 3"
  "state"
  # The bounds themselves are taken: a level index far past the table, as a save may hold.
  "goto 1000000" "set gold 10000000" "set item magic 10000000"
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
string(REGEX MATCHALL "error: goto: usage: goto LEVEL_INDEX" goto "${out}")
string(REGEX MATCHALL "error: tap: usage: tap COLUMN ROW" tap "${out}")
string(REGEX MATCHALL "error: frames: usage: frames N" frames "${out}")
list(LENGTH press np)
list(LENGTH advance na)
list(LENGTH set ns)
list(LENGTH goto ng)
list(LENGTH tap nt)
list(LENGTH frames nf)
if(NOT np EQUAL 6 OR NOT na EQUAL 6 OR NOT ns EQUAL 8 OR NOT ng EQUAL 4 OR NOT nt EQUAL 2 OR NOT nf EQUAL 2)
  message(FATAL_ERROR "expected 6 press, 6 advance, 8 set, 4 goto, 2 tap and 2 frames errors, got ${np}, ${na}, "
                      "${ns}, ${ng}, ${nt} and ${nf}\n${out}")
endif()
string(REGEX MATCHALL "\"LEVEL\":0,\"GOLD\":0,\"ITEM_HINT\":3,\"ITEM_MAGIC\":3" untouched "${out}")
list(LENGTH untouched nu)
if(NOT nu EQUAL 2 OR NOT out MATCHES "\"LEVEL\":1000000,\"GOLD\":10000000,\"ITEM_HINT\":3,\"ITEM_MAGIC\":10000000")
  message(FATAL_ERROR "expected the store untouched by the refused numbers and set to the bounds\n${out}")
endif()
foreach(want "error: quit: usage: quit" "error: press: no button is called 'no.such'"
        "error: press: completed.next is not on the screen" "error: video: usage: video reward[|]skip"
        "error: video: no video is showing" "error: open: usage: open confirm 0[|]1[|]2" "error: online: usage: online yes[|]no" "error: \\\\x01bad\\\\x1b\\[2J: unknown command" "\"realTime\":"
        "\"GOLD\":0,\"ITEM_HINT\":3,\"ITEM_MAGIC\":3,\"ITEM_SHUFFLE\":3")
  if(NOT out MATCHES "${want}")
    message(FATAL_ERROR "expected /${want}/ in\n${out}")
  endif()
endforeach()
if(out MATCHES "${ctl}|${esc}")
  message(FATAL_ERROR "a control byte was echoed\n${out}")
endif()

# Options: a screen no capture can be made at, or a seed that is not a 64-bit whole number, is refused before
# anything runs, with the usage and exit status 2; the screen's bounds themselves run and capture.
file(WRITE ${DATA}.sim "quit\n")
foreach(bad "--screen;2147483647x2147483647" "--screen;100000x100000" "--screen;8193x100" "--screen;100x8193"
        "--screen;0x5" "--screen;5x" "--screen;5x5junk" "--screen;+5x5" "--screen;-5x5" "--seed;-1"
        "--seed;18446744073709551616" "--seed;1e3" "--seed;0x10" "--seed;+5")
  execute_process(COMMAND ${SIM} ${bad} --data ${DATA} --script ${DATA}.sim OUTPUT_VARIABLE out ERROR_VARIABLE err
                  RESULT_VARIABLE rc)
  list(GET bad 0 option)
  if(NOT rc EQUAL 2 OR NOT err MATCHES "^pairfall-sim: ${option} needs [^\n]*\nusage: pairfall-sim")
    message(FATAL_ERROR "${bad}: expected exit 2 and a usage error, got ${rc}\n${out}${err}")
  endif()
endforeach()
file(WRITE ${DATA}.sim "launch\nscreenshot\nquit\n")
foreach(good "--screen;1x1" "--screen;8192x1" "--screen;1x8192" "--seed;18446744073709551615")
  file(REMOVE_RECURSE ${DATA} ${DATA}.keys)
  execute_process(COMMAND ${SIM} ${good} --data ${DATA} --script ${DATA}.sim OUTPUT_VARIABLE out ERROR_VARIABLE err
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT out MATCHES "screenshot: [^\n]*CameraScreenshot_0.png")
    message(FATAL_ERROR "${good}: expected a run and a screenshot, got ${rc}\n${out}")
  endif()
endforeach()
file(REMOVE ${DATA}.sim)
