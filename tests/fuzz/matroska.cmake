# The Matroska parser: open, the queries, frame delivery and seeking over
# arbitrary bytes, seeded with the small files of make_matroska.sh.
vantrel_fuzzer(matroska ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/matroska_fuzz.cpp 20
               ${VANTREL_FIXTURE_DIR}/matroska_seeds vantrel_matroska)
