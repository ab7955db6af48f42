# The saved queue over arbitrary bytes: queue items and their file objects
# with tracks of every kind, read, queried, written out and read again;
# seeded with the saved queue of make_app_queue.sh.
vantrel_fuzzer(queue_archive ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/queue_archive_fuzz.cpp 20
               ${VANTREL_FIXTURE_DIR}/queue_archive_seeds vantrel_app)
