# A long random session played through Qt events on the real window. The
# number of actions comes from MERCAVELA_LONG_PLAY_ACTIONS (100000 when unset)
# and the seed from MERCAVELA_LONG_PLAY_SEED; the test prints both.
add_executable(long_play_tests ${CMAKE_CURRENT_LIST_DIR}/long_play_tests.cpp)
target_link_libraries(long_play_tests PRIVATE mercavela_app mercavela_test_support GTest::gtest)

# Under the sanitizers, and under Wine, every event costs several times more,
# so the full run is shortened there; the short run is the one to pick with
# -L asan-short. The 100000 actions run on Linux, where the rules and the
# window are the same code.
if(MERCAVELA_SANITIZE OR WIN32)
  set(long_play_actions 20000)
else()
  set(long_play_actions 100000)
endif()

# The full run takes minutes: slow keeps it out of the fast preset.
mercavela_labels(long_play_labels widget long-play slow)
mercavela_labels(long_play_short_labels widget long-play asan-short)
add_test(NAME long_play COMMAND long_play_tests)
set_tests_properties(long_play PROPERTIES
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;MERCAVELA_LONG_PLAY_ACTIONS=${long_play_actions}"
  LABELS "${long_play_labels}"
  TIMEOUT 3600)

add_test(NAME long_play_short COMMAND long_play_tests)
set_tests_properties(long_play_short PROPERTIES
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;MERCAVELA_LONG_PLAY_ACTIONS=5000;MERCAVELA_LONG_PLAY_SEED=7"
  LABELS "${long_play_short_labels}"
  TIMEOUT 1800)
