# Build step: a man page from its scdoc source, compressed as Debian keeps
# man pages (gzip -9n: no name, no time stamp, so the bytes are the same
# every build).
#   cmake -DSCDOC=... -DSOURCE=x.1.scd -DOUTPUT=x.1.gz -P make_man_page.cmake
execute_process(COMMAND ${SCDOC} INPUT_FILE ${SOURCE} OUTPUT_FILE ${OUTPUT}.roff RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "scdoc failed on ${SOURCE}")
endif()
execute_process(COMMAND gzip -9n -c ${OUTPUT}.roff OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "gzip failed on ${OUTPUT}.roff")
endif()
file(REMOVE ${OUTPUT}.roff)
