# The subtitle and chapter text readers over arbitrary bytes, seeded with the
# small text files of make_text.sh.
vantrel_fuzzer(text ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/text_fuzz.cpp 20
               ${VANTREL_FIXTURE_DIR}/text_seeds vantrel_importers)
