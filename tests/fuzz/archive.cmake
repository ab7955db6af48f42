# The keyed archive and the XML property-list reader over arbitrary bytes,
# seeded with a metadata archive and a credits list of make_tags_model.sh.
vantrel_fuzzer(archive ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/archive_fuzz.cpp 20
               ${VANTREL_FIXTURE_DIR}/archive_seeds vantrel_framework)
