zz_test(test_namedpicture SOURCES ${CMAKE_CURRENT_LIST_DIR}/namedpicture_test.cpp LIBS zz_chattext)
