# mkkfw, then reflash --simulate --file --yes; the simulated flash from 0x0800 on must hold the
# binary's bytes exactly.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${MKKFW} ${HEX} ${WORK}/firmware.kfw RESULT_VARIABLE rc
                OUTPUT_VARIABLE said ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "mkkfw failed: ${rc}\n${err}")
endif()
if(NOT said MATCHES "^mkkfw: wrote .*firmware.kfw: the program from 0800 to 17FF")
  message(FATAL_ERROR "mkkfw did not say what it wrote: ${said}")
endif()
execute_process(COMMAND ${REFLASH} --simulate --file ${WORK}/firmware.kfw --yes --save-flash
                        ${WORK}/flash.bin --trace ${WORK}/trace.txt
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "reflash exited with ${rc}\n${out}\n${err}")
endif()
file(SIZE ${BIN} size)
file(READ ${WORK}/flash.bin flashed OFFSET 2048 LIMIT ${size} HEX)
file(READ ${BIN} expected HEX)
if(NOT flashed STREQUAL expected)
  message(FATAL_ERROR "the simulated flash does not hold the binary's bytes")
endif()
