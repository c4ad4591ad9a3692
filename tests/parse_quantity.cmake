# Tests of the quantity parser. ParseQuantity.cpp uses no Qt, so it is compiled
# straight into the test and the target builds without the window library.
add_executable(parse_quantity_tests ${CMAKE_CURRENT_LIST_DIR}/parse_quantity_tests.cpp
                                    ${PROJECT_SOURCE_DIR}/window/ParseQuantity.cpp)
target_include_directories(parse_quantity_tests PRIVATE ${PROJECT_SOURCE_DIR}/window ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(parse_quantity_tests PRIVATE GTest::gtest_main)
gtest_discover_tests(parse_quantity_tests)
