# cmake -DPROGRAM=<executable> -P launcherneeds.cmake
# Fails if the program itself needs Qt Gui or Qt Widgets: a later start must
# load no more than Qt Core and Qt Network.
execute_process(COMMAND readelf --dynamic ${PROGRAM}
                OUTPUT_VARIABLE _dynamic RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "readelf failed on ${PROGRAM}")
endif()
if(NOT _dynamic MATCHES "Qt[56]?Core")
  message(FATAL_ERROR "${PROGRAM} needs no Qt Core: the check reads the wrong file")
endif()
if(_dynamic MATCHES "Qt[56]?(Gui|Widgets)")
  message(FATAL_ERROR "${PROGRAM} needs Qt Gui or Qt Widgets:\n${_dynamic}")
endif()
