# Runs pairfall-levels on fixture tables and checks its exit status and report (standard output, or with
# expect_err standard error).
# -DCHECKER=pairfall-levels -DDIR=fixture folder
function(run_checker rc stream regex)
  execute_process(COMMAND ${CHECKER} ${ARGN} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE got)
  if(NOT got STREQUAL "${rc}")
    message(FATAL_ERROR "pairfall-levels ${ARGN}: exit ${got}, expected ${rc}\n${out}${err}")
  endif()
  if(NOT ${stream} MATCHES "${regex}")
    message(FATAL_ERROR "pairfall-levels ${ARGN}: expected /${regex}/ in\n${${stream}}")
  endif()
endfunction()
function(expect rc regex)
  run_checker(${rc} out "${regex}" ${ARGN})
endfunction()
function(expect_err rc regex)
  run_checker(${rc} err "${regex}" ${ARGN})
endfunction()
expect(0 "^2 levels, 0 faulty\n$" ${DIR}/good_levels.csv ${DIR}/good_items.csv)
expect(0 "^2 levels, 0 faulty\n$" check ${DIR}/good_levels.csv ${DIR}/good_items.csv)
# Warnings name the row and leave the exit status alone: each row of the fixture draws one.
expect(0 "warnings.csv:2: level 1: warning: 10 x 8 does not fit the screen" check ${DIR}/warnings.csv)
expect(0 "level 2: warning: 1.00 pairs per picture kind" check ${DIR}/warnings.csv)
expect(0 "level 3: warning: bomb 1 counts 8 on 8 pairs: it can never go off" check ${DIR}/warnings.csv)
expect(0 "level 4: warning: bomb 1 counts 2: it goes off unless" check ${DIR}/warnings.csv)
expect(0 "level 5: warning: 2.5 seconds a pair" check ${DIR}/warnings.csv)
expect(0 "5 levels, 0 faulty, 5 warnings" check ${DIR}/warnings.csv)
expect(1 "no level rows" ${DIR}/header_only.csv)
# An empty line is a row the game refuses and is named so; the one a final line feed leaves is skipped.
expect(1 "empty_lines.csv:3: level 2: empty line\n" check ${DIR}/empty_lines.csv)
expect(1 "\n3 levels, 1 faulty" check ${DIR}/empty_lines.csv)
# Gravity codes past the five the game moves by are refused; a quoted name with a comma is one field.
expect(1 "gravity.csv:2: level 1: column 3 \\(gravity program\\): direction 5 in '5-1' is not a gravity code \\(0 to 4\\)\n"
       check ${DIR}/gravity.csv)
expect(1 "gravity.csv:4: level 3: .*direction 9 in '9-2'.*\n3 levels, 2 faulty" check ${DIR}/gravity.csv)
expect(0 "^2 levels, 0 faulty\n$" check ${DIR}/quoted.csv)
expect(1 "price cannot be negative" ${DIR}/good_levels.csv ${DIR}/negative_price.csv)
expect(1 "time must be at least 0:01" ${DIR}/zero_time.csv)
expect(1 "picture set must be 0 or 1" ${DIR}/picture_set.csv)
expect(2 "" ${DIR}/missing.csv)
# The fast solve of CI: a row with too few deals shown clearable fails and is named; two bombs due at the
# first removal can never both go.
expect(0 "\"level\":2,\"name\":\"B\",\"deals\":4,\"clearable\":4" solve ${DIR}/good_levels.csv ${DIR}/good_items.csv --deals 4 --max-failures 0)
expect_err(1 "^FAIL level 2 \\(doomed\\): 4 of 4 deals not shown clearable without items \\(4 unwinnable, 0 unknown\\)\n$"
           solve ${DIR}/doomed.csv ${DIR}/good_items.csv --deals 4 --max-failures 0)
expect(0 "\"name\":\"doomed\".*\"unwinnable\":4" solve ${DIR}/doomed.csv ${DIR}/good_items.csv --deals 4 --max-failures 4)
# The plot's font: a file that is not a TrueType font is refused by name before anything is drawn.
foreach(font ${DIR}/good_items.csv ${DIR}/no-such-font.ttf)
  expect_err(2 "pairfall-levels: cannot use the font .*: (not a TrueType font|cannot open it)" play
             ${DIR}/good_levels.csv ${DIR}/good_items.csv --deals 1 --png ${CMAKE_CURRENT_BINARY_DIR}/levels-font.png
             --font ${font})
endforeach()
