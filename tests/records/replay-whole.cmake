# cmake -DGAME=zelkora -DRECORD=file.zrec -P replay-whole.cmake: a kept record replays to its
# end chunk's digest. A record cut off or damaged into looking cut off replays the frames
# before the damage and exits 0, so the exit status alone is not enough here.
execute_process(COMMAND "${GAME}" --headless --replay "${RECORD}" --log-level error
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${RECORD}: the replay exited with ${status}")
endif()
if(NOT out MATCHES "final digest [0-9a-f]+ matches")
    message(FATAL_ERROR "${RECORD}: the replay did not reach the record's end chunk")
endif()
