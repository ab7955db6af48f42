# The elementary-stream readers over arbitrary bytes: H.264 NAL units,
# parameter sets, access units and the avcC record; AC-3 and ADTS frames;
# VobSub subpicture units with their display times and colours. Seeded with
# the heads of the streams of make_h264.sh and make_elementary.sh and the
# packs of make_framework.sh.
vantrel_fuzzer(h264 ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/h264_fuzz.cpp 20
               ${VANTREL_FIXTURE_DIR}/h264_seeds vantrel_importers)
vantrel_fuzzer(audio_frames ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/audio_frames_fuzz.cpp 10
               ${VANTREL_FIXTURE_DIR}/audio_seeds vantrel_importers)
vantrel_fuzzer(vobsub_packets ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/vobsub_packets_fuzz.cpp 10
               ${VANTREL_FIXTURE_DIR}/vobsub_seeds vantrel_framework)
