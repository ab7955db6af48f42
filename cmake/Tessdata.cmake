# The English text recognition data (Debian's tesseract-ocr-eng) goes into
# the "tessdata" folder of the resources beside each program that reads
# bitmap subtitles: the application, the remux driver, the tests; an
# install puts it into the installed programs' resources.
find_file(VANTREL_ENG_TRAINEDDATA eng.traineddata
    PATHS /usr/share/tesseract-ocr/5/tessdata /usr/share/tesseract-ocr/4.00/tessdata /usr/share/tessdata
    NO_DEFAULT_PATH)
if(NOT VANTREL_ENG_TRAINEDDATA)
    message(WARNING "eng.traineddata not found (install tesseract-ocr-eng): bitmap subtitles cannot be read")
    return()
endif()

if(NOT VANTREL_RUNTIME_RESOURCES_DIR)
    set(VANTREL_RUNTIME_RESOURCES_DIR ${CMAKE_BINARY_DIR}/app/resources)
endif()
set(_vantrel_tessdata_dirs
    ${VANTREL_RUNTIME_RESOURCES_DIR}/tessdata
    ${CMAKE_BINARY_DIR}/bin/resources/tessdata
    ${CMAKE_BINARY_DIR}/tests/resources/tessdata)
set(_vantrel_tessdata_commands)
foreach(dir IN LISTS _vantrel_tessdata_dirs)
    list(APPEND _vantrel_tessdata_commands
        COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${VANTREL_ENG_TRAINEDDATA} ${dir}/eng.traineddata)
endforeach()
add_custom_target(vantrel_tessdata ALL ${_vantrel_tessdata_commands}
    COMMENT "Copying the English text recognition data beside the programs")
foreach(target vantrel_app vantrel-remux vantrel_test_support)
    if(TARGET ${target})
        add_dependencies(${target} vantrel_tessdata)
    endif()
endforeach()
install(FILES ${VANTREL_ENG_TRAINEDDATA} DESTINATION ${VANTREL_INSTALL_RESOURCES_DIR}/tessdata)
