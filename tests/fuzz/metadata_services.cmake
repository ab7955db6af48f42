# The metadata services' readers of outside input, each over arbitrary
# bytes: metadata files and TV database answers in XML, store pages and
# subtitle style tags in HTML, the providers' JSON answers, and the file-name
# parser's pattern and script output. Seeded with the fake server's answers
# of the metadata tests and the small files of make_metadata_seeds.sh.
vantrel_fuzzer(metadata_xml ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/metadata_xml_fuzz.cpp 20
               ${VANTREL_FIXTURE_DIR}/metadata_xml_seeds vantrel_metadata)
vantrel_fuzzer(metadata_html ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/metadata_html_fuzz.cpp 20
               ${VANTREL_FIXTURE_DIR}/metadata_html_seeds vantrel_metadata)
vantrel_fuzzer(metadata_json ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/metadata_json_fuzz.cpp 20
               ${VANTREL_FIXTURE_DIR}/metadata_json_seeds vantrel_metadata)
if(TARGET fuzz_metadata_json)
    target_compile_definitions(fuzz_metadata_json PRIVATE VANTREL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()
vantrel_fuzzer(filename ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/filename_fuzz.cpp 10
               ${VANTREL_FIXTURE_DIR}/filename_seeds vantrel_metadata)
