# The transcript view, chat logs, the input box, rich text and window subclassing.
zz_test(test_rtf SOURCES ${CMAKE_CURRENT_LIST_DIR}/rtf_test.cpp LIBS zz_chattext)
zz_test(test_subclass SOURCES ${CMAKE_CURRENT_LIST_DIR}/subclass_test.cpp LIBS zz_chattext)
zz_test(test_irchistory SOURCES ${CMAKE_CURRENT_LIST_DIR}/irchistory_test.cpp LIBS zz_chattext)
zz_test(test_chatlog SOURCES ${CMAKE_CURRENT_LIST_DIR}/chatlog_test.cpp LIBS zz_chattext)
zz_test(test_ircsender SOURCES ${CMAKE_CURRENT_LIST_DIR}/ircsender_test.cpp LIBS zz_chattext)
