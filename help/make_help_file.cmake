# Makes the shipped help text file from its source: UTF-8 text with LF line
# ends in, code page 932 with CR LF out, as the program and the platform's
# INI reader expect it. A character code page 932 lacks stops the build
# instead of turning into "?" in a text a user reads.
#   cmake -DSOURCE=help/vorlune.hlp.txt -DOUTPUT=build/vorlune.hlp -P make_help_file.cmake
file(READ "${SOURCE}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
set(crlf "${OUTPUT}.utf8-crlf")
file(WRITE "${crlf}" "${text}")
execute_process(
  COMMAND iconv -f UTF-8 -t CP932 "${crlf}"
  OUTPUT_FILE "${OUTPUT}.new"
  ERROR_VARIABLE problem
  RESULT_VARIABLE failed)
file(REMOVE "${crlf}")
if(failed)
  file(REMOVE "${OUTPUT}.new")
  message(FATAL_ERROR "${SOURCE} cannot be written in code page 932: ${problem}")
endif()
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
